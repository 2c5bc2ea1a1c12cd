/*
 * Builds the table that decides which steps run in each phase and in what order. Standard fills
 * three phases and leaves cachedAnswer empty, so stored answers have no watchers until Add puts
 * some there. The table holds bare pointers, so copies of it share the same step objects.
 */
#include "engine/http/HttpSteps.h"

#include <algorithm>
#include <initializer_list>

#include "engine/http/AdmissionSteps.h"
#include "engine/http/AnswerSteps.h"
#include "engine/http/CacheSteps.h"
#include "engine/http/ContentScan.h"
#include "engine/http/FtpSteps.h"
#include "engine/http/OwnPageSteps.h"
#include "engine/http/RuleSteps.h"
#include "engine/http/SharedFetchSteps.h"
#include "engine/http/TargetSteps.h"

CHttpSteps CHttpSteps::Standard() {
    // The steps are static, so the pointers in the returned table outlive this call, and every
    // table made here shares them.
    static const LoginGate login;
    static const RefuseMalformedRequest malformed;
    static const RefuseUnframedBody unframed;
    static const CleanRequest clean;
    static const PickTarget target;
    static const ReadOwnPageBody ownBody;
    static const ServeOwnPages ownPages;
    static const ResolveTarget resolve;
    static const SiteRules sites;
    static const ChooseUpstream upstream;
    static const GuardTarget guard;
    static const ReadFtpUrl ftpUrl;
    static const FtpGateway ftp;
    static const LookUpCache cache;
    static const ShareFetch share;
    static const DialTarget dial;
    static const ConfirmCopy confirm;
    static const EditAnswerHeader edit;
    static const StoreAnswer store;
    static const FeedSharedFetch feed;
    static const RelayAnswer relay;
    using List = std::initializer_list<const RequestStep*>;
    CHttpSteps steps;
    for (const RequestStep* step : List{&login, &malformed, &unframed})
        steps.Add(Phase::admission, *step);
    // The proxy's own hosts are served before any name is resolved or rule applied.
    for (const RequestStep* step : List{&clean, &ftpUrl, &target, &ownBody, &ownPages, &resolve, &sites,
                                        &upstream, &guard, &cache, &ftp, &share, &dial})
        steps.Add(Phase::request, *step);
    for (const RequestStep* step : List{&confirm, &edit, &store, &feed, &relay})
        steps.Add(Phase::answer, *step);
    // Text answers are scanned after the cache took what the origin sent.
    steps.SetEditorMaker(&MakeContentScan);
    return steps;
}

// A null `before`, or one that is in another phase, is not found, so the search gives the list's
// end and the step goes last. With steps A, B, C in the phase, adding X before B gives A, X, B, C.
void CHttpSteps::Add(Phase phase, const RequestStep& step, const RequestStep* before) {
    std::vector<const RequestStep*>& list = m_phases[static_cast<size_t>(phase)];
    list.insert(std::find(list.begin(), list.end(), before), &step);
}

RequestStepList CHttpSteps::Of(Phase phase) const {
    return m_phases[static_cast<size_t>(phase)];
}
