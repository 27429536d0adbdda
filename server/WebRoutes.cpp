// GET /play/...: the browser build's files (scripts/build-web.sh), beside the API on the
// same origin so that the game's requests need no cross-origin rules. Only the files the
// build makes are served, read once at the start: no path from a request reaches the file
// system. The program and its data are sent gzip-compressed to a client that takes it (the
// page and the script are compressed by the HTTP library itself); every reply carries an
// ETag and "no-cache", so a new build is seen at once and an unchanged one costs a 304.
#include <httplib.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "server/Routes.h"

namespace server {
namespace {

struct WebFile {
  std::string type;
  std::string body;
  std::string gzipped;  // empty: sent as is
  std::string etag;
};

bool gzip(const std::string& in, std::string& out) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&z, in.size()));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

std::string fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  char buf[24];
  std::snprintf(buf, sizeof buf, "\"%016llx\"", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace

bool registerWebRoutes(httplib::Server& http, const std::string& folder, std::string& error) {
  static const std::pair<const char*, const char*> kFiles[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"knitwalk.js", "text/javascript"},
      {"knitwalk.wasm", "application/wasm"},
      {"knitwalk.data", "application/octet-stream"},
      {"sw.js", "text/javascript"},
      {"manifest.webmanifest", "application/manifest+json"},
      {"icon.png", "image/png"},
  };
  auto files = std::make_shared<std::map<std::string, WebFile>>();
  for (const auto& [name, type] : kFiles) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    if (!in) {
      error = folder + " has no " + name + " (build it with scripts/build-web.sh)";
      return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    WebFile f{type, text.str(), {}, {}};
    f.etag = fnv1a(f.body);
    const std::string t = type;
    if (t == "application/wasm" || t == "application/octet-stream" || t == "application/manifest+json") {
      if (!gzip(f.body, f.gzipped)) f.gzipped.clear();
    }
    (*files)[name] = std::move(f);
  }
  http.Get("/play", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/play/"); });
  http.Get(R"(/play/([A-Za-z0-9._-]*))", [files](const httplib::Request& req, httplib::Response& res) {
    std::string name = req.matches[1];
    if (name.empty()) name = "index.html";
    auto it = files->find(name);
    if (it == files->end()) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    const WebFile& f = it->second;
    res.set_header("Cache-Control", "no-cache");
    res.set_header("ETag", f.etag);
    res.set_header("X-Content-Type-Options", "nosniff");
    // The service worker may control the whole game folder.
    if (name == "sw.js") res.set_header("Service-Worker-Allowed", "/play/");
    if (req.get_header_value("If-None-Match") == f.etag) {
      res.status = 304;
      return;
    }
    const bool takesGzip = req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos;
    if (!f.gzipped.empty() && takesGzip) {
      res.set_header("Content-Encoding", "gzip");
      res.set_header("Vary", "Accept-Encoding");
      res.set_content(f.gzipped, f.type);
    } else {
      res.set_content(f.body, f.type);
    }
  });
  return true;
}

}  // namespace server
