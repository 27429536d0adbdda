/*
 * Drives HTTP transfers through one curl multi handle, created by the first accepted request.
 * send() checks the address, then either configures an easy handle and files it in the active map
 * or puts the request on the refused list; neither path calls onDone. pump() reports the refused
 * ones, advances curl one step and passes each completed handle to finish(), which fills the
 * result, frees the handle and calls back. drain() repeats pump() at quit, and the destructor
 * cancels active transfers that are still left.
 */
#include "platform/net/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/Engine.h"
#include "platform/SystemRegistry.h"
#include "platform/net/Curl.h"
#include "platform/net/LoopbackHost.h"

namespace kw {

struct HttpClient::Impl {
  // Heap allocated because curl holds raw pointers to it (the write target and errorText) from
  // before it is moved into the map until the transfer ends.
  struct Active {
    std::shared_ptr<HttpTransfer> transfer;
    OnDone onDone;
    std::string requestBody;  // curl reads it in place until the transfer ends
    curl_slist* headers = nullptr;
    size_t maxBytes = 0;
    bool tooLarge = false;
    char errorText[CURL_ERROR_SIZE] = {};
  };
  // Waits here for the next pump, so that onDone runs there and not inside send().
  struct Refused {
    std::shared_ptr<HttpTransfer> transfer;
    OnDone onDone;
  };

  CURLM* multi = nullptr;
  std::map<CURL*, std::unique_ptr<Active>> active;
  std::vector<Refused> refused;

  static size_t write(char* data, size_t size, size_t count, void* user) {
    auto* a = static_cast<Active*>(user);
    const size_t n = size * count;
    std::string& body = a->transfer->result_.body;
    // Checked before appending, so the body stays within maxBytes: with a limit of 100 and 90
    // held, 10 more fit and 11 abort.
    if (body.size() + n > a->maxBytes) {
      a->tooLarge = true;
      return 0;  // aborts the transfer
    }
    body.append(data, n);
    return n;
  }

  void finish(CURL* easy, CURLcode code) {
    auto it = active.find(easy);
    if (it == active.end()) return;
    // Taken out of the map before onDone runs, so inFlight() no longer counts it and the callback
    // may call send(), which adds to the map.
    std::unique_ptr<Active> a = std::move(it->second);
    active.erase(it);
    HttpResult& r = a->transfer->result_;
    long status = 0;
    cu::curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    r.done = true;
    // A status line can arrive before the transfer breaks off: 200 followed by a timeout gives 0
    // here.
    r.status = code == CURLE_OK ? status : 0;
    r.networkError = code != CURLE_OK;
    // Tested first, because the abort in write() also arrives as a failed code, whose text would
    // not mention the limit.
    if (a->tooLarge)
      r.error = "the reply is longer than " + std::to_string(a->maxBytes) + " bytes";
    else if (code != CURLE_OK)
      r.error = a->errorText[0] ? a->errorText : cu::curl_easy_strerror(code);
    else if (r.status >= 400)
      r.error = "HTTP " + std::to_string(r.status);
    // A partial body is dropped, while an HTTP error such as 404 keeps its body.
    if (r.networkError) r.body.clear();
    // The easy handle leaves the multi handle before its cleanup, and the header list is freed
    // after the easy handle that refers to it.
    cu::curl_multi_remove_handle(multi, easy);
    cu::curl_easy_cleanup(easy);
    cu::curl_slist_free_all(a->headers);
    if (a->onDone) a->onDone(*a->transfer);
  }
};

// libcurl is loaded by the first request (see Curl.h), not here.
HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

// Callers may still hold these transfers, so they are marked done for anyone polling; onDone is
// not called. The multi handle goes last, once the easy handles are detached.
HttpClient::~HttpClient() {
  for (auto& [easy, a] : impl_->active) {
    a->transfer->result_.done = true;
    a->transfer->result_.networkError = true;
    a->transfer->result_.error = "cancelled: the application quit";
    cu::curl_multi_remove_handle(impl_->multi, easy);
    cu::curl_easy_cleanup(easy);
    cu::curl_slist_free_all(a->headers);
  }
  if (impl_->multi) cu::curl_multi_cleanup(impl_->multi);
}

// Also loads libcurl, so send() has to call this before any other curl function. The address is
// split by curl's own parser with no default scheme, so one without a scheme is refused.
std::string HttpClient::refusal(const std::string& url) {
  if (std::string error; !cu::load(error)) return error;
  CURLU* u = cu::curl_url();
  std::string why;
  char* scheme = nullptr;
  char* host = nullptr;
  if (cu::curl_url_set(u, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    why = "not a complete http or https address";
  } else if (cu::curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
             cu::curl_url_get(u, CURLUPART_HOST, &host, 0) != CURLUE_OK) {
    why = "not a complete http or https address";
  } else if (std::strcmp(scheme, "https") == 0) {
    why = "";
  } else if (std::strcmp(scheme, "http") == 0) {
    if (!isLoopbackHost(host)) why = "plain http goes only to the local machine; use https";
  } else {
    why = "only http and https addresses are requested";
  }
  // Either string is still null when parsing stopped early; curl_free ignores null.
  cu::curl_free(scheme);
  cu::curl_free(host);
  cu::curl_url_cleanup(u);
  return why;
}

std::shared_ptr<HttpTransfer> HttpClient::send(HttpRequest request, OnDone onDone) {
  auto transfer = std::make_shared<HttpTransfer>();
  transfer->url_ = request.url;
  if (std::string why = refusal(request.url); !why.empty()) {
    transfer->result_.error = "refused " + request.url + ": " + why;
    // The error text is already set, but done stays false until pump().
    impl_->refused.push_back({transfer, std::move(onDone)});
    return transfer;
  }
  if (!impl_->multi) impl_->multi = cu::curl_multi_init();
  CURL* easy = cu::curl_easy_init();
  auto a = std::make_unique<Impl::Active>();
  a->transfer = transfer;
  a->onDone = std::move(onDone);
  a->requestBody = std::move(request.body);
  a->maxBytes = request.maxResponseBytes;
  // curl copies string options like this one, so request may end with this call.
  cu::curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  cu::curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  // Following a redirect would reach an address that refusal() has not checked. A 302 is handed
  // back as it is, and is neither httpError() nor succeeded().
  cu::curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  cu::curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  cu::curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  cu::curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // A proxy from the environment must not carry local traffic to another machine.
  cu::curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  cu::curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout * 1000.0));
  // Seconds become whole milliseconds, 2.5 giving 2500; curl takes 0 as no overall limit.
  cu::curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout * 1000.0));
  // A server that stops sending ends the transfer long before the whole-transfer timeout.
  cu::curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // curl counts whole seconds here and 0 would switch the check off: 2.7 becomes 2, and 0.4 is
  // raised to 1.
  cu::curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(request.stallTimeout)));
  cu::curl_easy_setopt(easy, CURLOPT_USERAGENT, "knitwalk/" KW_VERSION);
  cu::curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, a->errorText);
  cu::curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::write);
  cu::curl_easy_setopt(easy, CURLOPT_WRITEDATA, a.get());
  if (request.method == "GET") {
    cu::curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    // POSTFIELDS below already makes the request a POST, so only other methods need their verb
    // replaced.
    if (request.method != "POST") cu::curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    // curl keeps this pointer, so it must come from the entry's string and not the request's. The
    // explicit size lets a body contain zero bytes.
    cu::curl_easy_setopt(easy, CURLOPT_POSTFIELDS, a->requestBody.data());
    cu::curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(a->requestBody.size()));
  }
  // No "Expect: 100-continue" round trip before larger bodies.
  a->headers = cu::curl_slist_append(a->headers, "Expect:");
  for (auto& [name, value] : request.headers)
    a->headers = cu::curl_slist_append(a->headers, (name + ": " + value).c_str());
  // The list is not copied either; the entry holds it until finish() or the destructor frees it.
  cu::curl_easy_setopt(easy, CURLOPT_HTTPHEADER, a->headers);
  cu::curl_multi_add_handle(impl_->multi, easy);
  impl_->active.emplace(easy, std::move(a));
  return transfer;
}

void HttpClient::pump() {
  if (!impl_->refused.empty()) {
    // Moved to a local list because a callback may call send(), which can append to refused during
    // the loop.
    auto refused = std::move(impl_->refused);
    impl_->refused.clear();
    for (auto& r : refused) {
      r.transfer->result_.done = true;
      r.transfer->result_.networkError = true;
      if (r.onDone) r.onDone(*r.transfer);
    }
  }
  // This also covers a null multi, since handles enter the map only after it is created.
  if (impl_->active.empty()) return;
  int running = 0;
  cu::curl_multi_perform(impl_->multi, &running);
  int left = 0;
  // finish() removes the handle, which invalidates msg, so the handle and the code are passed by
  // value.
  while (CURLMsg* msg = cu::curl_multi_info_read(impl_->multi, &left))
    if (msg->msg == CURLMSG_DONE) impl_->finish(msg->easy_handle, msg->data.result);
}

void HttpClient::drain(double seconds) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + std::chrono::duration<double>(seconds);
  // Runs even when seconds is 0, so refused requests still get their callbacks.
  pump();
  while (inFlight() > 0 && impl_->multi) {
    const auto now = clock::now();
    if (now >= deadline) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    // Sleeps until there is activity, in slices of 1 to 50 ms: 800 ms left waits at most 50, 20
    // left at most 20, and a remainder that rounds to 0 waits 1.
    cu::curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(std::clamp<long long>(left, 1, 50)), nullptr);
    pump();
  }
}

size_t HttpClient::inFlight() const { return impl_->active.size() + impl_->refused.size(); }

KW_REGISTER_SYSTEM(HttpClient, 10) { engine.addSystem(std::make_unique<HttpClient>()); }

}  // namespace kw
