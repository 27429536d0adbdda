// Stored JSON values through the data store: the input is the text found under a key, read
// as each kind of value the game and the SDK keep. What was read must write back as JSON
// that reads again to the same value.
#include <map>
#include <optional>
#include <vector>

#include "FuzzSupport.h"
#include "data/ADataManager.h"
#include "data/QVDataManager.h"
#include "platform/Engine.h"
#include "platform/Scene.h"

namespace {

struct Record {
  int level = 0;
  std::string name;
  std::optional<double> score;
  std::vector<std::string> tags;
  std::map<std::string, int> counts;
  glm::vec3 position{0};
  template <class V>
  void fields(V& v) {
    v("level", level);
    v("name", name);
    v("score", score);
    v("tags", tags);
    v("counts", counts);
    v("position", position);
  }
  bool operator==(const Record&) const = default;
};

// Never destroyed: it would outlive the object registry it refers to at process exit.
kw::Engine* g_engine = nullptr;
Quorvel::ADataManager* g_store = nullptr;
Quorvel::ZezoDuvuz::QVDataManager* g_sdk = nullptr;

template <class T>
void roundTrip(const char* what) {
  const T first = g_store->GetObject<T>("Fuzz");
  const std::string written = kw::toJson(first);
  fuzz::check(kw::JsonDocument::parse(written).ok(), what);
  T again{};
  fuzz::check(kw::fromJson(written, again), what);
  fuzz::check(again == first, what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quiet();
  g_engine = new kw::Engine();  // preferences in memory
  kw::GameObject* holder = g_engine->scene().createObject("Stores");
  g_store = holder->addComponent<Quorvel::ADataManager>("", 1);
  g_sdk = holder->addComponent<Quorvel::ZezoDuvuz::QVDataManager>();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::quiet();
  g_store->SetString("Fuzz", fuzz::text(data, size));
  roundTrip<std::map<std::string, double>>("map of numbers");
  roundTrip<std::vector<int>>("array of integers");
  roundTrip<std::vector<std::string>>("array of texts");
  roundTrip<Record>("record");
  // The SDK's own stored object, under its real key.
  g_engine->preferences().setString(g_sdk->GetKey(Quorvel::ZezoDuvuz::QVDataManager::ASHVALE_REVENUE),
                                    fuzz::text(data, size));
  (void)g_sdk->GetAshvaleRevenue();
  return 0;
}
