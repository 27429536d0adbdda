// A log line says its message word for word; the object it was logged with is a field apart.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TempFolder.h"
#include "platform/Behaviour.h"
#include "platform/Engine.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/app/Scenario.h"

namespace {

class Speaker : public kw::Behaviour {};

TEST(Log, MessagesComeOutWordForWordWithTheObjectApart) {
  kw::log::setConsole(false);
  kw::log::clearLines();
  kw::Engine engine;
  kw::GameObject* manager = engine.scene().createObject("SoundManager");
  auto* speaker = manager->addComponent<Speaker>();
  const auto file = testutil::processTempFolder("kw-log-") / "run.log";
  ASSERT_TRUE(kw::log::setFile(file));

  struct Case {
    const char* message;
    const kw::Object* context;
    const char* object;  ///< as kept and dumped
  };
  const Case cases[] = {
      {"[SOUNDMANAGER] EFFECT NOT FOUND Purr", speaker, "SoundManager"},  // a component: its object's name
      {"Text component not found for translation", manager, "SoundManager"},
      {"POUET 1", nullptr, ""},
      {"ends in a space ", speaker, "SoundManager"},  // nothing trimmed, nothing added
  };
  for (const Case& c : cases) kw::log::error(c.message, c.context);
  kw::log::closeFile();

  ASSERT_EQ(kw::log::lines().size(), std::size(cases));
  std::ifstream in(file);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.message);
    const kw::log::Line& line = kw::log::lines()[i];
    EXPECT_EQ(line.text, c.message);
    EXPECT_EQ(line.object, c.object);
    std::string written;
    ASSERT_TRUE(std::getline(in, written));
    // The file's line: time, level, the message as given, then the object after a tab.
    const std::string tail =
        std::string("[error] ") + c.message + (*c.object ? std::string("\tobject: ") + c.object : "");
    ASSERT_GE(written.size(), tail.size());
    EXPECT_EQ(written.substr(written.size() - tail.size()), tail);
  }

  auto doc = kw::JsonDocument::parse(kw::stateDumpJson(engine, kw::snapshotBeforeQuit(engine)));
  ASSERT_TRUE(doc.ok()) << doc.error();
  kw::JsonView log = doc.root().get("log");
  ASSERT_EQ(log.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(log[i].get("text").asString(), cases[i].message);
    if (*cases[i].object)
      EXPECT_EQ(log[i].get("object").asString(), cases[i].object);
    else
      EXPECT_FALSE(log[i].has("object")) << "a line without an object has no object field";
  }
  kw::log::clearLines();
}

}  // namespace
