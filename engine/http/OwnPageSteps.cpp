/*
 * Answers requests for the proxy's own hosts in place of an origin. ReadOwnPageBody asks for the
 * form's body, and ServeOwnPages, which has to run after it because AnswerForm parses
 * request.body, gives the answer. A POST carries out a login, password change or bypass and ends
 * in a redirect; a read gets a page built here or a file opened by OpenPlainFile; other requests
 * get the 404 page. Both steps let requests for other hosts proceed. User state is reached through
 * IHttpStepContext, and answers leave through IHttpResponder.
 */
#include "engine/http/OwnPageSteps.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/http/FileOrigin.h"
#include "engine/http/HttpResponder.h"
#include "engine/http/HttpStepContext.h"
#include "engine/http/OwnPageInput.h"
#include "engine/http/OwnPages.h"
#include "shared/records/LogEvent.h"
#include "shared/records/WWWProxy.h"

namespace {

// Five fields of at most kMaxFormField bytes each, every byte escaped.
constexpr size_t kMaxFormBody = 16 * 1024;

// The path without its query, for comparing with the routes. Escapes are not decoded, so
// "/%6Cogin" is not "/login".
std::string LowerPath(const std::string& path) {
    std::string lower = path.substr(0, path.find('?'));
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string AdminText(IHttpStepContext& context) {
    return context.Service().m_sysAdminText;
}

// The posted fields by name; any one too long fails the form as wrong credentials would.
struct OwnForm {
    std::string user, password, url, newPassword, verification;
    // Cleared when a field is too long; an absent field leaves it true and its value empty. The
    // functions below test it before they use any credentials.
    bool sound = true;

    explicit OwnForm(const std::string& body) {
        Read(body, "UserID", user);
        Read(body, "Password", password);
        Read(body, "URL", url);
        Read(body, "NewPassword", newPassword);
        Read(body, "Verification", verification);
    }

  private:
    void Read(const std::string& body, const char* name, std::string& value) {
        std::optional<std::string> field = www::ReadFormField(body, name);
        if (field)
            value = std::move(*field);
        else
            sound = false;
    }
};

// Gives where the browser goes next. An unsound form counts as refused without a call to Login,
// and both a refusal and a success lead back to the posted URL.
std::string LoginTarget(const OwnForm& form, IHttpStepContext& context) {
    LoginOutcome outcome = form.sound ? context.Login(form.user, form.password) : LoginOutcome::refused;
    if (outcome == LoginOutcome::mustChange) return www::PageHostUrl("/mustchgpswd");
    if (outcome == LoginOutcome::tooMany) return www::PageHostUrl("/toomanylogins");
    return form.url;
}

std::string ChangeTarget(const OwnForm& form, IHttpStepContext& context) {
    // These cases are settled without calling ChangePassword: a form with an overlong field, a new
    // password equal to the old one, and a verification that differs.
    if (!form.sound || form.password == form.newPassword || form.newPassword != form.verification)
        return form.url;
    switch (context.ChangePassword(form.user, form.password, form.newPassword)) {
        case PasswordChange::changed:
            return www::PageHostUrl("/passwordchanged");
        case PasswordChange::notAllowed:
            return www::PageHostUrl("/notallowedpasswordchanged");
        case PasswordChange::tooMany:
            return www::PageHostUrl("/toomanylogins");
        case PasswordChange::refused:
            break;
    }
    return form.url;
}

// The grant and its audit entry come only after the administrator check; without it the browser is
// just sent back to the posted URL.
std::string BypassTarget(const OwnForm& form, IHttpStepContext& context) {
    if (form.sound && context.IsAdministrator(form.user, form.password)) {
        context.GrantBannedBypass();
        context.AuditEvent(kLogBypassBannedSite, form.url);
    }
    return form.url;
}

void AnswerForm(const WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) {
    OwnForm form(request.body);
    std::string path = LowerPath(request.header.m_path);
    // Any other path is taken as a bypass form, so a new form needs its own branch ahead of that
    // last one.
    std::string target = path == "/login"            ? LoginTarget(form, context)
                         : path == "/changepassword" ? ChangeTarget(form, context)
                                                     : BypassTarget(form, context);
    // The target may be the URL the browser posted, so it is checked here, at the one place where
    // all three kinds of form meet; one that fails leads to the login page.
    responder.AnswerWhole(www::RedirectAnswer(www::SafeRedirectTarget(target, www::PageHostUrl("/login"))),
                          false);
}

void AnswerMissingFile(IHttpStepContext& context, IHttpResponder& responder) {
    responder.AnswerWhole(www::FileMissingPage(AdminText(context)), false);
}

// `name` in `folder`, opened without following a link in either and without waiting: whoever
// can write in the state folder must not make the engine serve other files or stall a worker on a
// FIFO. -1 unless it is a regular file, whose facts land in `info`.
int OpenPlainFile(const std::string& folder, const std::string& name, struct stat& info) {
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) return -1;
    // Opened relative to the folder's descriptor, so renaming or replacing the folder after the
    // first open does not change where the name is looked up.
    int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    close(dir);
    // The facts come from the open descriptor and not from the path, so they belong to the very
    // file that will be served. A folder or device opens too and is turned away here.
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// `name` in `folder`, when it is a regular file; the 404 page otherwise.
void AnswerFile(const std::string& folder, const std::optional<std::string>& name, const char* type,
                const WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) {
    bool head = strcasecmp(request.header.m_method.c_str(), "HEAD") == 0;
    struct stat info {};
    // A name that PlainFileName refused and a file that cannot be opened both end as -1, so the
    // browser gets the same 404 page for either.
    int fd = name ? OpenPlainFile(folder, *name, info) : -1;
    if (fd < 0) {
        AnswerMissingFile(context, responder);
        return;
    }
    std::string header = www::LocalFileHeader(type, info.st_size);
    // HEAD gets the header a read would get, with the file's size. No origin takes the descriptor
    // on this path, so it is closed here.
    if (head) {
        close(fd);
        responder.AnswerWhole(std::move(header), true);
        return;
    }
    // The descriptor goes to the origin together with the size the header was built from, and is
    // not closed here.
    responder.AnswerFrom(std::make_unique<CFileOrigin>(fd, info.st_size, std::move(header)));
}

void AnswerPageHost(const WWWRequest& request, IHttpStepContext& context, IHttpResponder& responder) {
    std::string admin = AdminText(context);
    std::string path = LowerPath(request.header.m_path);
    const std::string& url = request.url;
    // Stays empty when no route below matches; that is the sign to try the path as a file.
    std::string page;
    if (path == "/login")
        page = context.UserName().empty() ? www::LoginPage(admin, url, true)
                                          : www::MessagePage(admin, www::kLoggedInText);
    else if (path == "/logout") {
        context.Logout();
        page = www::MessagePage(admin, www::kLoggedOutText);
    } else if (path == "/changepassword")
        page = www::ChangePasswordPage(admin, url, "");
    else if (path == "/notallowedpasswordchanged")
        page = www::MessagePage(admin, www::kChangeRefusedText);
    else if (path == "/mustchgpswd")
        page = www::ChangePasswordPage(admin, url, context.UserName());
    else if (path == "/passwordchanged")
        page = www::MessagePage(admin, www::kPasswordChangedText);
    else if (path == "/toomanylogins")
        page = www::MessagePage(admin, www::kTooManyLoginsText);
    if (!page.empty()) {
        responder.AnswerWhole(std::move(page), true);
        return;
    }
    constexpr std::string_view kFiles = "/files/";
    if (path.compare(0, kFiles.size(), kFiles) != 0) {
        AnswerMissingFile(context, responder);
        return;
    }
    // The name comes from the path as sent, since file names may be case-sensitive; lowering keeps
    // the length, so the prefix's size fits both. "/Files/Logo.GIF?x" gives "Logo.GIF".
    std::optional<std::string> name = www::PlainFileName(request.header.m_path.substr(kFiles.size()));
    // With no name the empty type goes unused: AnswerFile sends the 404 page before it builds a
    // header.
    AnswerFile(context.OwnFolder(www::OwnHost::page), name, name ? www::ContentTypeOf(*name) : "", request,
               context, responder);
}

// The audit and log hosts: a plain name, ".log" added, from their folder.
void AnswerLogFile(www::OwnHost host, const WWWRequest& request, IHttpStepContext& context,
                   IHttpResponder& responder) {
    const std::string& path = request.header.m_path;
    // Drops the leading '/'; the test for an empty path is needed because substr(1) on an empty
    // string throws.
    std::optional<std::string> name = www::PlainFileName(path.substr(path.empty() ? 0 : 1));
    // Added after the check, so that "/" is refused as an empty name and does not become ".log".
    // "/access?x=1" gives "access.log", and "/access.log" gives "access.log.log".
    if (name) *name += ".log";
    AnswerFile(context.OwnFolder(host), name, "application/octet-stream", request, context, responder);
}

}  // namespace

StepResult ReadOwnPageBody::Run(WWWRequest& request, IHttpStepContext&, IHttpResponder& responder) const {
    if (request.IsTunnel() || www::OwnHostOf(request.host) == www::OwnHost::none) return StepResult::proceed;
    // Five escaped values take at most 5 * 1023 * 3 = 15345 bytes, which leaves 1039 of the 16384
    // for field names and separators. Raising kMaxFormField or adding a field means raising this
    // limit too.
    return responder.ReadRequestBody(kMaxFormBody);
}

StepResult ServeOwnPages::Run(WWWRequest& request, IHttpStepContext& context,
                              IHttpResponder& responder) const {
    www::OwnHost host = www::OwnHostOf(request.host);
    if (host == www::OwnHost::none) return StepResult::proceed;
    // Rebuilt from the header before any branch runs, because the login and password pages are
    // given this URL.
    request.url = request.header.BuildURL();
    // The method is looked at before the host, so a POST to the audit or log host is handled as a
    // form as well.
    if (request.mode == RequestMode::post)
        AnswerForm(request, context, responder);
    else if (request.mode != RequestMode::read)
        AnswerMissingFile(context, responder);
    else if (host == www::OwnHost::page)
        AnswerPageHost(request, context, responder);
    else
        AnswerLogFile(host, request, context, responder);
    // Holds for the 404 page too: a request for an own host never proceeds past this step.
    return StepResult::answered;
}
