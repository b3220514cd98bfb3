/*
 * Wires the service's components together and routes its HTTP requests. The constructor builds the
 * components over one shared context and store; start creates the private data directory, opens
 * the log, database and credentials, attaches the components and loads TLS, then starts the main
 * web server, which hands connections beginning with a relay PUT or GET to a RelayTransport. It
 * also starts an optional partner server and a sweeper thread. stop undoes all of this and closes
 * the store last. handle wraps route, which dispatches by path prefix and method to the API table,
 * push, relay, link, picture, analytics, health and metrics handlers.
 */
#include "service/Service.h"

#include <sys/stat.h>

#include <filesystem>

#include <sys/statvfs.h>

#include "common/Version.h"

#include "service/Json.h"
#include "service/RequestLog.h"
#include "service/TrustedProxy.h"
#include "service/Tls.h"

namespace Service {

namespace {

constexpr size_t kMaxHitTypes = 64;

bool startsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }

// Splits the body on '&' and returns the raw, not percent-decoded, value of the first pair named
// name, or an empty string. Example: for v=1&tid=X&t=event, name t gives event, and tid does not
// match because the test includes the '='. After the last pair, pos becomes size plus one and the
// loop ends.
std::string formValue(const std::string& body, const std::string& name)
{
    size_t pos = 0;
    while (pos <= body.size()) {
        size_t end = body.find('&', pos);
        if (end == std::string::npos)
            end = body.size();
        const std::string pair = body.substr(pos, end - pos);
        if (pair.compare(0, name.size() + 1, name + "=") == 0)
            return pair.substr(name.size() + 1);
        pos = end + 1;
    }
    return "";
}

}  // namespace

TrovantiService::TrovantiService(const ServiceOptions& options)
    : options_(options),
      ctx_(options_, store_),
      push_(ctx_),
      limiter_(store_, options_.lookupLimit, options_.lookupWindow),
      relay_(ctx_, push_),
      links_(ctx_, push_, relay_),
      files_(ctx_, push_, limiter_, relay_),
      accounts_(ctx_),
      keys_(ctx_, push_, limiter_, relay_, files_),
      pictures_(ctx_),
      partner_(ctx_)
{
    // Options made in code rather than parsed keep today's places.
    if (options_.database.empty())
        options_.database = "sqlite:" + options_.dataDir + "/service.db";
    if (options_.relayDir.empty())
        options_.relayDir = options_.dataDir + "/relay";
    // From here on, each change the relay reports is forwarded to files_.
    relay_.setChangedCallback([this] { files_.relayChanged(); });
    std::string unused;
    metricsFrom_.parse(options_.metricsFrom, unused);  // checked when the options were read
    accounts_.addEndpoints(endpoints_);
    keys_.addEndpoints(endpoints_);
}

TrovantiService::~TrovantiService() { stop(); }

bool TrovantiService::start(std::string& error)
{
    // Everything the service writes (database, log, relayed files, pictures, its key) is its own.
    ::umask(077);
    std::error_code ec;
    std::filesystem::create_directories(options_.dataDir, ec);
    if (ec) {
        error = "cannot create " + options_.dataDir + ": " + ec.message();
        return false;
    }
    ::chmod(options_.dataDir.c_str(), 0700);
    if (!options_.logFile.empty()) {
        std::string why;
        // A log file that cannot be opened does not stop the start. The reason goes to standard
        // error, and the reloader is still registered, so a later SIGHUP tries the path again.
        if (!RequestLog::setFile(options_.logFile, why))
            RequestLog::line(why);
        addReloader("log file", RequestLog::reopen);
    }
    if (!store_.open(options_.database, error, options_.workers + 8))
        return false;
    // The umask already covers a newly created file; this also narrows a log file that existed
    // before.
    if (!options_.logFile.empty())
        ::chmod(options_.logFile.c_str(), 0600);
    if (!ctx_.credentials.open(options_.dataDir, store_, error))
        return false;
    // The components are attached only after the store and the credentials are open.
    push_.attach();
    relay_.attach();
    files_.attach();
    if (!options_.tlsCert.empty() && !Tls::load(options_.tlsCert, options_.tlsKey, error))
        return false;
    // One sweep runs before any server listens, so keys that expired while the service was down
    // are removed first.
    keys_.sweep();
    relay_.loadLiveKeys();

    WebServer::Routes routes;
    routes.handle = [this](Request& r) { return handle(r); };
    // Only a relay PUT gets an upload sink, opened by the relay; every other request gets none.
    routes.openUpload = [this](Request& r, Response& refusal) -> std::unique_ptr<UploadSink> {
        if (r.method == "PUT" && startsWith(r.path, "/relay/v1/"))
            return relay_.openPut(r, refusal);
        return nullptr;
    };
    // These requests are held to maxLargeBody, which is the picture limit, instead of maxBody.
    routes.largeBody = [](const Request& r) { return startsWith(r.path, "/picture/v1/upload/"); };
    routes.completed = [this](const Request& r, int status, double seconds) {
        metrics_.request(endpointOf(r), status, seconds);
    };
    WebServer::Limits limits;
    limits.maxBody = static_cast<size_t>(options_.maxBody);
    limits.maxLargeBody = static_cast<size_t>(options_.maxPicture);
    limits.bodyBudget = options_.bodyBudget;
    limits.headerTimeout = options_.headerTimeout;
    limits.idleTimeout = options_.idleTimeout;
    limits.maxConnections = options_.maxConnections;
    limits.perAddress = options_.perAddressConnections;
    limits.workers = options_.workers;
    limits.tls = !options_.tlsCert.empty();
    // Relay bytes bypass the web server's buffers and callbacks: spliced in, sent out in large pieces.
    RelayTransport::Limits relayLimits;
    relayLimits.headerTimeout = options_.headerTimeout;
    relayLimits.idleTimeout = options_.idleTimeout;
    relayLimits.maxConnections = options_.maxConnections;
    relayLimits.perAddress = options_.perAddressConnections;
    relayTransport_ = std::make_unique<RelayTransport>(relay_, relayLimits);
    // Requests served by the transport report through the same callback, so relay traffic still
    // reaches the metrics under its endpoint.
    relayTransport_->completed = routes.completed;
    // The transport must exist before main_ starts, because the claim callback uses it for any
    // connection whose first request begins with one of these strings.
    routes.claimedStarts = {"PUT /relay/v1/", "GET /relay/v1/"};
    routes.claim = [this](int socket, SSL* tls, const std::string& peer) { relayTransport_->take(socket, tls, peer); };
    main_ = std::make_unique<WebServer>("api", routes, limits);
    if (!main_->start(options_.bind, options_.port, error))
        return false;
    if (options_.partnerPort > 0) {
        WebServer::Routes partnerRoutes;
        partnerRoutes.handle = [this](Request& r) { return partner_.handle(r); };
        // Shares carry their files in the body.
        partnerRoutes.largeBody = [](const Request&) { return true; };
        partnerRoutes.completed = [this](const Request&, int status, double seconds) {
            metrics_.request("partner", status, seconds);
        };
        // The partner server copies the main limits but has two workers. Because largeBody holds
        // for every request, each partner body may be as large as maxPicture.
        WebServer::Limits partnerLimits = limits;
        partnerLimits.workers = 2;
        partnerServer_ = std::make_unique<WebServer>("partner", partnerRoutes, partnerLimits);
        if (!partnerServer_->start(options_.bind, options_.partnerPort, error))
            return false;
    }
    // If start returned false earlier, the parts already started are left for stop, which checks
    // each pointer and thread before using it.
    sweeper_ = std::thread([this] { sweepLoop(); });
    return true;
}

void TrovantiService::stop()
{
    {
        // stopping_ is set under sweepMutex_, so the sweeper's predicate cannot miss it between
        // its check and its wait.
        std::lock_guard<std::mutex> lock(sweepMutex_);
        stopping_ = true;
        sweepWake_.notify_all();
    }
    push_.shutdown();
    files_.shutdown();
    ctx_.scheduler.stop();
    if (main_)
        main_->stop();
    if (relayTransport_)
        relayTransport_->stop();
    if (partnerServer_)
        partnerServer_->stop();
    if (sweeper_.joinable())
        sweeper_.join();
    // The store is closed last, after every server, transport and thread that could still query it
    // has stopped.
    store_.close();
}

void TrovantiService::addReloader(std::string what, Reloader reloader)
{
    reloaders_.emplace_back(std::move(what), std::move(reloader));
}

void TrovantiService::reload()
{
    RequestLog::line("reloading (SIGHUP)");
    // The reloaders run in the order they were added, and a failing one is logged without stopping
    // the rest.
    for (const auto& r : reloaders_) {
        std::string error;
        if (r.second(error))
            RequestLog::line(r.first + " reloaded");
        else
            RequestLog::line(r.first + " not reloaded: " + error);
    }
}

Response TrovantiService::health()
{
    std::string problem;
    struct statvfs fs {};
    // Only the first problem found is reported, with the database checked first. The block count
    // is widened before it is multiplied: 1000 free blocks of 4096 bytes is 4096000 bytes, and a
    // reserve at or above that gives 503.
    if (!store_.reachable())
        problem = "database not reachable";
    else if (::statvfs(options_.dataDir.c_str(), &fs) != 0)
        problem = "cannot measure the free space";
    else if (static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize <= options_.storageReserve)
        problem = "free space below the reserve";
    Json::Value v(Json::objectValue);
    v["status"] = problem.empty() ? "ok" : "failing";
    if (!problem.empty())
        v["problem"] = problem;
    v["version"] = TROVANTI_VERSION;
    Response r = jsonAnswer(problem.empty() ? 200 : 503, v);
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

Response TrovantiService::metrics(const Request& request)
{
    // route has already replaced peerAddress with the client named by a trusted proxy, so the
    // allow-list applies to that client.
    if (!metricsFrom_.contains(request.peerAddress))
        return Response::text(403, "metrics are not served to this address\n");
    const int64_t now = ServiceContext::now();
    std::vector<Metrics::Gauge> gauges;
    const auto live = store_.query("SELECT count(*) FROM keys WHERE expires>?", {now});
    gauges.push_back({"trovanti_live_keys", "Keys not yet expired.", live.empty() ? 0.0 : double(live[0][0].asInt())});
    // Relay files: what is on disk, and what senders announced for live keys but have not sent yet.
    uint64_t stored = 0, pending = 0, uploading = 0;
    std::error_code ec;
    // Iteration ends at the first directory error, and a file whose size cannot be read adds
    // nothing.
    for (auto it = std::filesystem::recursive_directory_iterator(options_.relayDir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const auto size = it->file_size(sizeError);
            stored += sizeError ? 0 : size;
        }
    }
    for (const Row& row : store_.query("SELECT key FROM keys WHERE expires>? AND mode IN ('upload','hybrid')", {now})) {
        KeyRecord k;
        // A key that loadLive cannot load, for example one that expired after the query, is
        // skipped.
        if (!KeyRecord::loadLive(store_, row[0].str(), now, k))
            continue;
        for (size_t i = 0; i < k.files.size(); ++i) {
            const uint64_t have = k.files[i].size > 0 ? relay_.storedSize(k, i) : 0;
            // What is still missing is the announced size minus the stored size, never less than
            // zero: announced 100 with 30 stored adds 70, and with 120 stored it adds 0. Files
            // announced with size 0 are not measured at all.
            pending += k.files[i].size > have ? k.files[i].size - have : 0;
        }
        uploading += relay_.uploading(k) ? 1 : 0;
    }
    gauges.push_back({"trovanti_relay_stored_bytes", "Bytes of relayed files on disk.", double(stored)});
    gauges.push_back({"trovanti_relay_in_flight_bytes",
                      "Bytes announced by the senders of live relayed keys and not yet stored.", double(pending)});
    gauges.push_back({"trovanti_relay_uploads", "Relayed keys whose sender is uploading now.", double(uploading)});
    gauges.push_back({"trovanti_push_waiters", "Push long polls waiting for an event.", double(push_.waiting())});
    Response r = Response::text(200, metrics_.render(gauges), "text/plain; version=0.0.4; charset=utf-8");
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

// Maps a request to one label from a bounded set, so the metrics never grow with the secret parts
// of paths. Unlike api, a prefix endpoint also matches its bare prefix here.
std::string TrovantiService::endpointOf(const Request& request) const
{
    const std::string& path = request.path;
    if (startsWith(path, "/api/v1/")) {
        const std::string sub = path.substr(8);
        for (const Endpoint& e : endpoints_) {
            const bool prefix = !e.path.empty() && e.path.back() == '/';
            if ((!prefix && sub == e.path) || (prefix && startsWith(sub, e.path.c_str())))
                return "/api/v1/" + e.path;
        }
        return "/api/v1/unknown";
    }
    if (path == "/push/v1/sub" || path == "/push/v1/get" || path == "/file/v1/send" || path == "/file/v1/recv" ||
        path == "/analytics/collect" || path == "/health" || path == "/metrics" || path == "/")
        return path;
    for (const char* prefix : {"/push/v1/", "/relay/v1/", "/link/", "/picture/v1/upload/", "/picture/v1/"})
        if (startsWith(path, prefix))
            return prefix;
    return "other";
}

void TrovantiService::sweepLoop()
{
    std::unique_lock<std::mutex> lock(sweepMutex_);
    // wait_for with the predicate returns true only once stopping_ is set, and a timeout runs one
    // sweep. The lock is released during the sweep, so stop can set the flag without waiting for
    // the sweep to finish.
    while (!sweepWake_.wait_for(lock, std::chrono::seconds(options_.sweepInterval), [this] { return stopping_; })) {
        lock.unlock();
        partner_.sweep();
        const int removed = keys_.sweep();
        if (removed > 0)
            RequestLog::line("removed " + std::to_string(removed) + " expired key(s)");
        lock.lock();
    }
}

Response TrovantiService::handle(Request& request)
{
    // An answer built while the database could not be reached may be wrong (nothing found where
    // something is stored): the client is told to come back instead.
    Store::clearTrouble();
    // The trouble flag is cleared before routing, so the check below sees only store failures from
    // this request.
    Response response = route(request);
    if (Store::unavailable()) {
        Response busy = errorAnswer(503, "database unavailable");
        busy.headers.push_back({"Retry-After", "5"});
        return busy;
    }
    return response;
}

Response TrovantiService::route(Request& request)
{
    // Behind a trusted reverse proxy the client is who the proxy says; limits and nearby use that.
    request.peerAddress =
        TrustedProxy::clientAddress(options_.trustedProxies, request.peerAddress, request.header("x-forwarded-for"));
    const std::string& path = request.path;
    if (startsWith(path, "/api/v1/"))
        return api(request);
    if (startsWith(path, "/push/v1/"))
        return push(request);
    if (path == "/file/v1/send" || path == "/file/v1/recv") {
        if (request.method != "POST")
            return Response::empty(405);
        return files_.report(request, path == "/file/v1/send");
    }
    // HEAD is answered wherever GET is: the server sends the same headers without the body.
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (startsWith(path, "/relay/v1/") && get)
        return relay_.get(request);
    if (startsWith(path, "/link/") && get)
        return links_.handle(request);
    // This is tested before the /picture/v1/ branch, so PUT and POST uploads go to put; a GET on
    // an upload path still falls through to get.
    if (startsWith(path, "/picture/v1/upload/") && (request.method == "PUT" || request.method == "POST"))
        return pictures_.put(request);
    if (startsWith(path, "/picture/v1/") && get)
        return pictures_.get(request);
    if (path == "/analytics/collect")
        return analytics(request);
    if (path == "/health" && (request.method == "GET" || request.method == "HEAD"))
        return health();
    if (path == "/metrics" && request.method == "GET")
        return metrics(request);
    if (path == "/" && get)
        return Response::text(200, "trovanti-service\n");
    return Response::empty(404);
}

Response TrovantiService::api(Request& request)
{
    // Removes the eight characters of "/api/v1/". The first matching endpoint wins, and a prefix
    // endpoint needs at least one character after it, which is passed on as rest.
    const std::string sub = request.path.substr(8);
    const Endpoint* match = nullptr;
    std::string rest;
    for (const Endpoint& e : endpoints_) {
        const bool prefix = !e.path.empty() && e.path.back() == '/';
        if ((!prefix && sub == e.path) || (prefix && startsWith(sub, e.path.c_str()) && sub.size() > e.path.size())) {
            match = &e;
            rest = prefix ? sub.substr(e.path.size()) : "";
            break;
        }
    }
    // The checks run in a fixed order: unknown endpoint 404, wrong method 405, wrong api key 403,
    // then authentication, and only then is the JSON body parsed (400).
    if (!match)
        return errorAnswer(404, "unknown endpoint");
    if (request.method != "POST")
        return errorAnswer(405, "POST only");
    if (!ctx_.apiKeyOk(request))
        return errorAnswer(403, "wrong api key");
    Caller caller;
    switch (match->auth) {
    case AuthLevel::None: caller.ok = true; break;
    case AuthLevel::Basic: caller = ctx_.authenticateBasic(request); break;
    case AuthLevel::Device: caller = ctx_.authenticate(request); break;
    // The User level needs an authenticated device that also carries a user id.
    case AuthLevel::User:
        caller = ctx_.authenticate(request);
        caller.ok = caller.ok && !caller.userId.empty();
        break;
    }
    if (!caller.ok)
        return refusedCaller(caller);
    Json::Value body;
    if (!JsonIo::parseObject(request.body, body))
        return errorAnswer(400, "malformed json");
    return match->handler(ApiCall{request, body, caller, rest});
}

Response TrovantiService::push(Request& request)
{
    // Removes the nine characters of "/push/v1/". Both GET and POST are accepted, although the
    // refusal text says POST only.
    const std::string sub = request.path.substr(9);
    if (sub != "sub" && sub != "get")
        return errorAnswer(404, "unknown endpoint");
    if (request.method != "POST" && request.method != "GET")
        return errorAnswer(405, "POST only");
    const Caller caller = ctx_.authenticate(request);
    if (!caller.ok)
        return refusedCaller(caller);
    return sub == "sub" ? push_.subscribe(caller, request) : push_.fetch(caller);
}

Response TrovantiService::analytics(Request& request)
{
    // hits_ is shared by all worker threads, so both the counting and the reading are done under
    // this lock.
    std::lock_guard<std::mutex> lock(analyticsMutex_);
    if (request.method == "POST") {
        if (formValue(request.body, "v") != "1" || formValue(request.body, "tid").empty())
            return errorAnswer(400, "not a measurement hit");
        std::string type = formValue(request.body, "t");
        // Counters are kept for a bounded set of types; any further type counts as "other".
        if (type.empty() || type.size() > 32 || (!hits_.count(type) && hits_.size() >= kMaxHitTypes))
            type = "other";
        // Each accepted hit raises the total and its type: t=pageview adds one to "hits" and one
        // to "pageview". The map counts "hits" as one of its 64 keys, so a new type arriving when
        // the map is full is counted as other.
        ++hits_["hits"];
        ++hits_[type];
        return Response::empty(200);
    }
    if (request.method == "GET") {
        Json::Value v(Json::objectValue);
        // Setting this first means a GET answers with a total of 0 even before any hit has
        // arrived.
        v["hits"] = Json::Int64(0);
        for (const auto& h : hits_)
            v[h.first] = Json::Int64(h.second);
        return jsonAnswer(200, v);
    }
    return Response::empty(405);
}

}  // namespace Service
