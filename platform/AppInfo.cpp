/*
 * Fills an AppInfo with facts about the machine, the user's language and a lasting identifier.
 * readDeviceInfo drives the rest: it takes the locale from the environment, asks the system for
 * its name and memory, and reads small system files through LineReader. Sources that fail leave a
 * fallback or the field's earlier value. The identifier comes from a file, which is created or
 * replaced when it holds no valid one.
 */
#include "platform/AppInfo.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/Log.h"

namespace kw {
namespace {

// A file's lines through plain reads of a small chunk at a time. /proc/cpuinfo is made as
// it is read, so stopping at the first processor's entry spares the kernel the others; and
// a file stream's set-up cost more than the reads of these small files at every start.
class LineReader {
 public:
  explicit LineReader(const std::string& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~LineReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  /// The next line without its newline, as std::getline gives it; false once none is left.
  bool next(std::string& line) {
    // Text gathers in the line across chunks, so a line longer than the 1024-byte buffer still
    // comes back whole. Empty lines in the middle of a file return true with an empty string.
    line.clear();
    for (;;) {
      if (at_ < buffer_.size()) {
        const size_t newline = buffer_.find('\n', at_);
        if (newline != std::string::npos) {
          line.append(buffer_, at_, newline - at_);
          at_ = newline + 1;
          return true;
        }
        line.append(buffer_, at_);
        at_ = buffer_.size();
      }
      // A last line without a newline is still delivered; the call after it finds nothing and
      // returns false. A file that failed to open ends here at once.
      if (fd_ < 0 || ended_) return !line.empty();
      char chunk[1024];
      const ssize_t n = ::read(fd_, chunk, sizeof chunk);
      // A signal can interrupt a read before any data arrives; that is not the end of the file.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ended_ = true;
        continue;
      }
      buffer_.assign(chunk, static_cast<size_t>(n));
      at_ = 0;
    }
  }

 private:
  int fd_;
  std::string buffer_;
  size_t at_ = 0;
  bool ended_ = false;
};

std::string readFirstLine(const std::string& file) {
  LineReader in(file);
  std::string line;
  in.next(line);
  return line;
}

std::string newIdentifier() {
  std::random_device rd;
  // Two draws are combined so that both halves of the 64-bit seed are filled.
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  std::ostringstream out;
  for (int i = 0; i < 2; ++i) {
    uint64_t v = gen();
    // Writes four bits at a time, lowest first, so a value ending in 2f starts with "f2". Two
    // values of 16 digits give the 32 characters that readOrCreateIdentifier requires.
    for (int b = 0; b < 16; ++b) out << "0123456789abcdef"[(v >> (b * 4)) & 0xF];
  }
  return out.str();
}

}  // namespace

// Only the leading letters are matched, in lower case: "pt_BR.UTF-8" becomes "pt" and gives
// Portuguese. "C", an empty locale or an unlisted code gives English.
std::string languageFromLocale(std::string_view locale) {
  static const std::pair<const char*, const char*> table[] = {
      {"af", "Afrikaans"},  {"ar", "Arabic"},        {"eu", "Basque"},        {"be", "Belarusian"},
      {"bg", "Bulgarian"},  {"ca", "Catalan"},       {"zh", "Chinese"},       {"cs", "Czech"},
      {"da", "Danish"},     {"nl", "Dutch"},         {"en", "English"},       {"et", "Estonian"},
      {"fo", "Faroese"},    {"fi", "Finnish"},       {"fr", "French"},        {"de", "German"},
      {"el", "Greek"},      {"he", "Hebrew"},        {"hu", "Hungarian"},     {"is", "Icelandic"},
      {"id", "Indonesian"}, {"it", "Italian"},       {"ja", "Japanese"},      {"ko", "Korean"},
      {"lv", "Latvian"},    {"lt", "Lithuanian"},    {"nb", "Norwegian"},     {"no", "Norwegian"},
      {"nn", "Norwegian"},  {"pl", "Polish"},        {"pt", "Portuguese"},    {"ro", "Romanian"},
      {"ru", "Russian"},    {"sh", "SerboCroatian"}, {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"},
      {"sk", "Slovak"},     {"sl", "Slovenian"},     {"es", "Spanish"},       {"sv", "Swedish"},
      {"th", "Thai"},       {"tr", "Turkish"},       {"uk", "Ukrainian"},     {"vi", "Vietnamese"},
  };
  std::string code;
  for (char c : locale) {
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  for (auto& [k, name] : table)
    if (code == k) {
      // The region is searched in the original text, case included: "zh_TW.UTF-8" gives
      // ChineseTraditional, while a bare "zh" falls through to Chinese.
      if (code == "zh") {
        std::string rest(locale);
        if (rest.find("TW") != std::string::npos || rest.find("HK") != std::string::npos) return "ChineseTraditional";
        if (rest.find("CN") != std::string::npos || rest.find("SG") != std::string::npos) return "ChineseSimplified";
      }
      return name;
    }
  return "English";
}

std::string readOrCreateIdentifier(const std::string& file) {
  // Without a file the identifier is new on every call and is not stored.
  if (file.empty()) return newIdentifier();
  std::string id = readFirstLine(file);
  // A missing, cut or edited file fails this test and is overwritten below.
  if (id.size() == 32 &&
      std::all_of(id.begin(), id.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return id;
  id = newIdentifier();
  std::error_code ec;
  // The error code keeps this from throwing. Its result is not examined, because a folder that
  // could not be made shows up when the file fails to open.
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  std::ofstream out(file, std::ios::trunc);
  out << id << "\n";
  // A failed write is only logged; the caller still gets a usable identifier for this run.
  if (!out) log::error("cannot store an identifier in " + file);
  return id;
}

bool runsFromInstall() {
  static const bool installed = [] {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Goes two levels up from the real executable: /usr/bin/knitwalk looks for
    // /usr/share/knitwalk/content. The answer is computed once and kept for the process.
    return !ec && std::filesystem::is_directory(exe.parent_path().parent_path() / "share/knitwalk/content", ec);
  }();
  return installed;
}

void readDeviceInfo(AppInfo& info, const std::string& identifierFile) {
  // Any mode other than DeveloperBuild was chosen earlier and is kept.
  if (info.installMode == InstallMode::DeveloperBuild && runsFromInstall()) info.installMode = InstallMode::Store;
  const char* locale = nullptr;
  // Ordered by the usual locale precedence, with LC_ALL overriding the others. A variable set to
  // an empty string counts as unset.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(var); v && *v) {
      locale = v;
      break;
    }
  info.systemLanguage = languageFromLocale(locale ? locale : "");

  utsname u{};
  if (uname(&u) == 0) {
    info.operatingSystem = std::string(u.sysname) + " " + u.release;
    info.processorType = u.machine;
  }
  std::string model = readFirstLine("/sys/devices/virtual/dmi/id/product_name");
  info.deviceModel = model.empty() ? "Desktop" : model;
  long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
  // sysconf returns -1 when a value is unknown. The product is taken in 64 bits and shifted from
  // bytes to megabytes: 4194304 pages of 4096 bytes give 16384.
  if (pages > 0 && pageSize > 0)
    info.systemMemoryMB = static_cast<int>((static_cast<long long>(pages) * pageSize) >> 20);
  // hardware_concurrency may return 0 when the count is unknown.
  info.processorCount = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  LineReader cpu("/proc/cpuinfo");
  for (std::string line; cpu.next(line);) {
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
      // Replaces the plain machine name from uname; the offset of 2 skips the colon and the space
      // after it.
      info.processorType = line.substr(line.find(':') + 2);
    } else if (line.rfind("cpu MHz", 0) == 0 && line.find(':') != std::string::npos) {
      // atoi stops at the decimal point, so "2400.000" gives 2400. Leaving the loop here relies on
      // the model name coming earlier in the same processor entry.
      info.processorFrequencyMHz = std::atoi(line.substr(line.find(':') + 2).c_str());
      break;
    }
  }

  info.deviceUniqueIdentifier = readOrCreateIdentifier(identifierFile);
}

}  // namespace kw
