#include "platform/Resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "platform/Log.h"

namespace kw {

namespace fs = std::filesystem;

namespace {

// At most the first `maxBytes` of a regular file into `out` (a string or a byte vector),
// and the file's size, with one open, one fstat and reads straight into it: some 60 files
// are read before the first frame, and a file stream's buffer, locale and seeks cost more
// than the reads of these small files.
template <class Buffer>
bool readPrefix(const fs::path& file, size_t maxBytes, Buffer& out, size_t& fileSize) {
  out.clear();
  fileSize = 0;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    fileSize = static_cast<size_t>(st.st_size);
    out.resize(std::min(maxBytes, fileSize));
    size_t got = 0;
    while (got < out.size()) {
      const ssize_t n = ::read(fd, reinterpret_cast<char*>(out.data()) + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ok = got == out.size();  // a file cut short while it was read fails, as a short read did
  }
  ::close(fd);
  if (!ok) out.clear();
  return ok;
}

template <class Buffer>
bool readWhole(const fs::path& file, Buffer& out) {
  size_t size = 0;
  return readPrefix(file, SIZE_MAX, out, size);
}

}  // namespace

std::shared_ptr<TextAsset> ResourceTraits<TextAsset>::load(const fs::path& file, std::string_view, Resources&,
                                                           std::string& error) {
  auto asset = std::make_shared<TextAsset>();
  if (!readWhole(file, asset->text)) {
    error = "cannot read the file";
    return nullptr;
  }
  asset->name = file.stem().string();
  return asset;
}

Resources::Resources(fs::path root) { setRoot(std::move(root)); }

bool Resources::readBytes(const fs::path& file, std::vector<uint8_t>& out) { return readWhole(file, out); }

bool Resources::readHead(const fs::path& file, size_t maxBytes, std::vector<uint8_t>& out, size_t& fileSize) {
  return readPrefix(file, maxBytes, out, fileSize);
}

void Resources::setRoot(fs::path root) {
  root_ = std::move(root);
  std::error_code ec;
  canonicalRoot_ = root_.empty() ? fs::path() : fs::weakly_canonical(root_, ec);
  cache_.clear();
  realFolders_.clear();
}

bool Resources::validPath(std::string_view path, std::string& error) {
  if (path.empty()) {
    error = "empty resource path";
    return false;
  }
  if (path.front() == '/' || path.find('\\') != std::string_view::npos || path.find(':') != std::string_view::npos ||
      path.find('\0') != std::string_view::npos) {
    error = "resource path \"" + std::string(path) + "\" must be relative, with '/' separators";
    return false;
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    std::string_view seg = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (seg.empty() || seg.front() == '.') {
      // ".", ".." and hidden names could step out of the content folder or reach files
      // that are not content.
      error = "resource path \"" + std::string(path) + "\" has an empty, '.' or '..' segment";
      return false;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

namespace {

// Whether `real`, an absolute path with no "." or ".." segments (as realpath gives it), is
// `root` or lies under it; compared as text, a path's segments being split out is what the
// start paid for at every asset.
bool liesUnder(const std::string& root, const std::string& real) {
  if (root.empty()) return true;
  if (real.compare(0, root.size(), root) != 0) return false;
  return real.size() == root.size() || root.back() == '/' || real[root.size()] == '/';
}

}  // namespace

fs::path Resources::locate(std::string_view path, const std::vector<std::string>& extensions) {
  std::string why;
  if (!validPath(path, why)) {
    log::error(why);
    return {};
  }
  if (root_.empty()) return {};
  auto confined = [&](const std::string& p) -> bool {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return false;
    std::string real;
    if (S_ISREG(st.st_mode)) {
      // Not a link itself: where it really is follows from its folder, resolved once per
      // folder (a scene's files share a few folders; resolving each file's whole path was
      // a dozen system calls per asset at start-up).
      const size_t slash = p.rfind('/');
      const std::string* dir = realFolder(slash == std::string::npos ? std::string(".") : p.substr(0, slash));
      if (!dir) return false;
      real = *dir;
      if (real.empty() || real.back() != '/') real += '/';
      real.append(p, slash == std::string::npos ? 0 : slash + 1);
    } else if (S_ISLNK(st.st_mode)) {
      // Symbolic links inside the content folder must not lead outside it either.
      std::error_code ec;
      if (!fs::is_regular_file(p, ec)) return false;
      char* resolved = ::realpath(p.c_str(), nullptr);
      if (!resolved) return false;
      real = resolved;
      std::free(resolved);
    } else {
      return false;
    }
    if (!liesUnder(canonicalRoot_.native(), real)) {
      log::error("resource \"" + std::string(path) + "\" leads outside the content folder");
      return false;
    }
    return true;
  };
  const std::string base = (root_ / fs::path(std::string(path))).native();
  const std::string ext = fs::path(path).extension().string();
  if (!ext.empty() && std::find(extensions.begin(), extensions.end(), ext) != extensions.end() && confined(base))
    return base;
  for (const std::string& e : extensions) {
    std::string candidate = base + e;
    if (confined(candidate)) return candidate;
  }
  return {};
}

const std::string* Resources::realFolder(const std::string& dir) {
  auto it = realFolders_.find(dir);
  if (it == realFolders_.end()) {
    char* resolved = ::realpath(dir.c_str(), nullptr);
    if (!resolved) return nullptr;  // not remembered: it may appear later
    it = realFolders_.emplace(dir, std::string(resolved)).first;
    std::free(resolved);
  }
  return &it->second;
}

std::optional<std::string> Resources::readText(std::string_view path) {
  auto asset = load<TextAsset>(path);
  if (!asset) return std::nullopt;
  return asset->text;
}

std::vector<std::string> Resources::listFolder(std::string_view folder, const std::vector<std::string>& extensions) {
  std::vector<std::string> names;
  std::string why;
  if (!folder.empty() && !validPath(folder, why)) {
    log::error(why);
    return names;
  }
  if (root_.empty()) return names;
  std::error_code ec;
  fs::path dir = root_ / fs::path(std::string(folder));
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::string ext = it->path().extension().string();
    if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) continue;
    std::string stem = it->path().stem().string();
    if (std::find(names.begin(), names.end(), stem) == names.end()) names.push_back(stem);
  }
  std::sort(names.begin(), names.end());
  return names;
}

size_t Resources::releaseUnused() {
  ++releaseCount_;
  size_t released = 0;
  for (auto& [type, entries] : cache_) {
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second.use_count() == 1) {
        it = entries.erase(it);
        ++released;
      } else {
        ++it;
      }
    }
  }
  return released;
}

size_t Resources::cachedCount() const {
  size_t n = 0;
  for (auto& [type, entries] : cache_) n += entries.size();
  return n;
}

void Resources::forget(std::string_view path) {
  for (auto& [type, assets] : cache_) assets.erase(std::string(path));
}

void Resources::reportLoadError(const fs::path& file, const std::string& error) {
  log::error("cannot load " + file.string() + ": " + error);
}

}  // namespace kw
