// HTTP in the browser: the page's fetch (emscripten's Fetch API), asynchronous, its
// completions handed to the main thread's pump like curl's. The browser does TLS, redirects
// and the same-origin rules; plain http still goes only to the local machine or the origin
// the page came from.
#include <emscripten.h>
#include <emscripten/fetch.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/Engine.h"
#include "platform/SystemRegistry.h"
#include "platform/net/HttpClient.h"
#include "platform/net/LoopbackHost.h"

namespace kw {
namespace {

std::string lower(std::string s) {
  // tolower is undefined for negative values, so each char passes through as unsigned char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Lowercased because refusal compares it with a lowercased host. A page without a host gives an
// empty name, which matches nothing: refusal turns an empty host away before it compares.
std::string pageHost() {
  char host[256] = {};
  EM_ASM({ stringToUTF8(location.hostname || "", $0, $1); }, host, int(sizeof host));
  return lower(host);
}

}  // namespace

// One Active per request holds what the fetch points into while it runs. The lists keep
// unique_ptrs, so an Active stays at its address when a list grows or erases, and the raw pointer
// in userData stays valid.
struct HttpClient::Impl {
  struct Active {
    std::shared_ptr<HttpTransfer> transfer;
    OnDone onDone;
    std::string body;
    std::string method;
    std::vector<std::string> headerText;
    std::vector<const char*> headers;
    size_t maxBytes = 0;
    emscripten_fetch_t* fetch = nullptr;
    bool finished = false;
    bool failed = false;
  };
  std::vector<std::unique_ptr<Active>> active;
  // Requests turned away in send, kept until the next pump so that their callers hear of it there,
  // as for any other transfer.
  std::vector<std::unique_ptr<Active>> refused;

  // Serves success and failure alike and tells them apart by the status. It only fills in the
  // result and marks the entry finished; pump sets done and calls onDone later.
  static void done(emscripten_fetch_t* f) {
    auto* a = static_cast<Active*>(f->userData);
    HttpResult& r = a->transfer->result_;
    r.status = f->status;
    if (f->status == 0) {
      r.networkError = true;
      r.error = "no reply from " + a->transfer->url_;
    } else if (f->numBytes > a->maxBytes) {
      r.networkError = true;
      r.error = "the reply is larger than " + std::to_string(a->maxBytes) + " bytes";
    } else {
      // Copied before the close below, which frees the fetch's data. A reply of 400 or more keeps
      // its body and gets an error text, but does not count as a network error.
      r.body.assign(f->data, static_cast<size_t>(f->numBytes));
      if (f->status >= 400) r.error = "HTTP " + std::to_string(f->status);
    }
    a->finished = true;
    emscripten_fetch_close(f);
    a->fetch = nullptr;
  }
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() {
  for (auto& a : impl_->active)
    if (a->fetch) {
      a->fetch->userData = nullptr;
      emscripten_fetch_close(a->fetch);
    }
}

std::string HttpClient::refusal(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return "not a complete http or https address";
  const std::string scheme = lower(url.substr(0, colon));
  const size_t hostStart = colon + 3;
  const size_t hostEnd = url.find_first_of(":/?#", hostStart);
  const std::string host =
      lower(url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart));
  if (host.empty()) return "not a complete http or https address";
  if (scheme == "https") return "";
  if (scheme != "http") return "only http and https addresses are requested";
  if (isLoopbackHost(host) || host == pageHost()) return "";
  return "plain http goes only to the local machine or the page's own origin; use https";
}

std::shared_ptr<HttpTransfer> HttpClient::send(HttpRequest request, OnDone onDone) {
  auto transfer = std::make_shared<HttpTransfer>();
  transfer->url_ = request.url;
  auto a = std::make_unique<Impl::Active>();
  a->transfer = transfer;
  a->onDone = std::move(onDone);
  // The transfer comes back not yet done, and onDone is not called from inside send.
  if (std::string why = refusal(request.url); !why.empty()) {
    transfer->result_.error = "refused " + request.url + ": " + why;
    impl_->refused.push_back(std::move(a));
    return transfer;
  }
  a->body = std::move(request.body);
  a->method = request.method;
  a->maxBytes = request.maxResponseBytes;
  for (auto& [name, value] : request.headers) {
    a->headerText.push_back(name);
    a->headerText.push_back(value);
  }
  // Pointers are taken only once headerText is complete: a growing vector moves its strings and
  // would leave them dangling. One header gives name, value, nullptr, the null ending the list.
  for (const std::string& s : a->headerText) a->headers.push_back(s.c_str());
  a->headers.push_back(nullptr);
  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  // The init above zeroed the struct, so copying at most size - 1 characters leaves a terminator.
  std::strncpy(attr.requestMethod, a->method.c_str(), sizeof(attr.requestMethod) - 1);
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  // Seconds to milliseconds: 1.5 becomes 1500.
  attr.timeoutMSecs = static_cast<unsigned long>(request.timeout * 1000.0);
  attr.onsuccess = &Impl::done;
  attr.onerror = &Impl::done;
  attr.userData = a.get();
  attr.requestHeaders = a->headers.data();
  // The API does not copy the request data, so it points into the Active's own body. A GET is sent
  // without one.
  if (a->method != "GET") {
    attr.requestData = a->body.data();
    attr.requestDataSize = a->body.size();
  }
  a->fetch = emscripten_fetch(&attr, request.url.c_str());
  impl_->active.push_back(std::move(a));
  return transfer;
}

void HttpClient::pump() {
  // Taken out of the member first: a callback may call send, and a request refused there waits for
  // the next pump.
  auto refused = std::move(impl_->refused);
  impl_->refused.clear();
  for (auto& r : refused) {
    r->transfer->result_.done = true;
    r->transfer->result_.networkError = true;
    if (r->onDone) r->onDone(*r->transfer);
  }
  // Finished entries leave active before any callback runs, since a send from onDone may grow that
  // vector and invalidate the iterator.
  std::vector<std::unique_ptr<Impl::Active>> finished;
  for (auto it = impl_->active.begin(); it != impl_->active.end();) {
    if ((*it)->finished) {
      finished.push_back(std::move(*it));
      it = impl_->active.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& f : finished) {
    f->transfer->result_.done = true;
    if (f->onDone) f->onDone(*f->transfer);
  }
}

// The browser cannot be waited on: transfers left at the quit go on in the page.
void HttpClient::drain(double) { pump(); }

// Includes replies that have arrived and refusals not yet handed out by pump.
size_t HttpClient::inFlight() const { return impl_->active.size() + impl_->refused.size(); }

KW_REGISTER_SYSTEM(HttpClient, 10) { engine.addSystem(std::make_unique<HttpClient>()); }

}  // namespace kw
