/*
 * Lists the steps of a request in the order they run. The steps and arrays are function-local
 * statics, built on first use, so the returned spans stay valid after the call and all requests
 * share the same step objects.
 */
#include "engine/http/RequestSteps.h"

#include "engine/http/AnswerSteps.h"
#include "engine/http/CacheSteps.h"
#include "engine/http/RuleSteps.h"
#include "engine/http/TargetSteps.h"

// CleanRequest must stay first: it sets the mode, parses the header and removes the private lines
// before the other steps of this list see the request.
RequestStepList RequestSteps::RequestSide() {
    static const CleanRequest clean;
    static const RouteRequest route;
    static const LookUpCache cache;
    static const DialTarget dial;
    static const RequestStep* const steps[] = {&clean, &route, &cache, &dial};
    return steps;
}

// SiteRules stands before GuardTarget, so a banned request gets the banned page and its audit
// event even where the guard would refuse it too.
RequestStepList RequestSteps::Dispatch() {
    static const PickTarget target;
    static const ResolveTarget resolve;
    static const SiteRules sites;
    static const ChooseUpstream upstream;
    static const GuardTarget guard;
    static const FtpWithoutGateway ftp;
    // The proxy's own pseudo-hosts would be served between the target and its resolving.
    static const RequestStep* const steps[] = {&target, &resolve, &sites, &upstream, &guard, &ftp};
    return steps;
}

RequestStepList RequestSteps::AnswerSide() {
    static const ConfirmCopy confirm;
    static const EditAnswerHeader edit;
    static const StoreAnswer store;
    static const RelayAnswer relay;
    static const RequestStep* const steps[] = {&confirm, &edit, &store, &relay};
    return steps;
}
