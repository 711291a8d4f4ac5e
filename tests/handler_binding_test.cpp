// Handler bindings with no argument, an integer or a text: what content may
// bind to which handler, what the handler receives, and what a binding of the
// wrong kind says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/library.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/world.hpp"
#include "engine/gui/button.hpp"
#include "tests/game_support.hpp"

namespace {

namespace fs = std::filesystem;
using engine::HandlerBinding;
using engine::Object;
using engine::Ref;

// One handler of each kind; every call is written down as text.
struct HbProbe : engine::Component {
    HandlerBinding onTap;
    // Kept in the order of the calls. The leading word tells which handler ran, so a text "7"
    // recorded as "message 7" cannot pass for the integer 7.
    std::vector<std::string> calls;
    void Plain() { calls.push_back("plain"); }
    void Number(int n) { calls.push_back("number " + std::to_string(n)); }
    void Message(const std::string& key) { calls.push_back("message " + key); }

    // The names given here are the ones scenes and bindings use; they differ from the method
    // names, so renaming a method changes no binding.
    static void describe(engine::TypeBuilder<HbProbe>& t) {
        t.field("onTap", &HbProbe::onTap);
        t.handler("HbPlainFunc", &HbProbe::Plain);
        t.handler("HbNumberFunc", &HbProbe::Number);
        t.handler("HbMessageFunc", &HbProbe::Message);
    }
};

class HandlerBindingTest : public ::testing::Test {
protected:
    // Registered before each test, because loading a scene has to resolve the component type
    // "HbProbe" by name.
    void SetUp() override { engine::registerType<HbProbe>("HbProbe"); }

    // A content folder whose one scene binds `onTap` with `binding`.
    void writeScene(const std::string& binding) {
        const fs::path scene = dir.path() / "content" / "scenes" / "main.json";
        fs::create_directories(scene.parent_path());
        // Each call replaces the scene of the case before. The stream is a temporary, closed at
        // the end of the statement, so the file is complete when loading starts. `binding` goes in
        // as raw JSON without any escaping.
        std::ofstream(scene, std::ios::trunc)
            << R"({"scene": 1, "name": "Main", "objects": [{"name": "Panel", "children": [)"
            << R"({"name": "Btn", "components": [{"type": "HbProbe", "onTap": )" << binding << "}]}]}]}";
    }
    // The error loading gives, or "" when it loads.
    std::string loadError() {
        // Only content errors become text; an exception of another kind escapes and fails the
        // test.
        try {
            library.loadDirectory(dir.path() / "content");
        } catch (const engine::content::ContentError& e) {
            // The message is copied into the returned string, so it outlives the exception.
            return e.what();
        }
        return {};
    }

    testsupport::TempDir dir;
    engine::content::Library library;
    engine::World world;
};

TEST_F(HandlerBindingTest, AnArgumentMustBeOfTheKindItsHandlerTakes) {
    struct Case {
        const char* handler;
        // Written as JSON source, so the quotes matter: 7 is an integer, while "7" with its quotes
        // is a text.
        const char* arg;     // the "arg" as written, or nullptr for none
        const char* called;  // what the handler receives; nullptr: refused
        const char* refusal;
    };
    // The first five load and run. The next six give a valid argument of the wrong kind, or none
    // where one is needed, and are refused by what the handler takes. The values 1.5, true and the
    // empty text are refused as arguments of no permitted kind. The last, 4294967296, is 2 to the
    // power of 32 and would become 0 if cut to 32 bits.
    const Case cases[] = {
        {"HbPlainFunc", nullptr, "plain", ""},
        {"HbNumberFunc", "1", "number 1", ""},
        {"HbNumberFunc", "-40", "number -40", ""},
        {"HbMessageFunc", R"("noInternet")", "message noInternet", ""},
        {"HbMessageFunc", R"("7")", "message 7", ""},
        {"HbPlainFunc", "1", nullptr, "the handler \"HbPlainFunc\" takes no \"arg\""},
        {"HbPlainFunc", R"("adFail")", nullptr, "the handler \"HbPlainFunc\" takes no \"arg\""},
        {"HbNumberFunc", nullptr, nullptr, "the handler \"HbNumberFunc\" takes an integer: the binding needs an \"arg\""},
        {"HbNumberFunc", R"("1")", nullptr, "the handler \"HbNumberFunc\" takes an integer \"arg\", not a text"},
        {"HbMessageFunc", nullptr, nullptr, "the handler \"HbMessageFunc\" takes a text: the binding needs an \"arg\""},
        {"HbMessageFunc", "3", nullptr, "the handler \"HbMessageFunc\" takes a text \"arg\", not an integer"},
        {"HbNumberFunc", "1.5", nullptr, "key \"arg\": expected an integer or a text, got 1.5"},
        {"HbMessageFunc", "true", nullptr, "key \"arg\": expected an integer or a text, got true"},
        {"HbMessageFunc", R"("")", nullptr, "key \"arg\": expected an integer or a text, got an empty text"},
        {"HbNumberFunc", "4294967296", nullptr, "the integer 4294967296 is out of range"},
    };
    for (const Case& c : cases) {
        // For the second case this gives {"target": "Panel/Btn", "handler": "HbNumberFunc", "arg":
        // 1}. A null `arg` leaves the key out altogether, which is different from an empty text.
        const std::string binding = std::string(R"({"target": "Panel/Btn", "handler": ")") + c.handler + "\"" +
                                    (c.arg ? std::string(R"(, "arg": )") + c.arg : std::string()) + "}";
        SCOPED_TRACE(binding);
        writeScene(binding);
        const std::string error = loadError();
        if (!c.called) {
            // The file, the object, the field and the handler, on one line.
            ASSERT_FALSE(error.empty()) << "the binding loaded";
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            for (const std::string f : {"content/scenes/main.json", "object \"Panel/Btn\"", "component \"HbProbe\"",
                                        "field \"onTap\"", c.refusal})
                EXPECT_NE(error.find(f), std::string::npos) << "no " << f << " in: " << error;
            // Comparing whole lists also demands that the validator reports exactly one error,
            // with no follow-up lines.
            EXPECT_EQ(engine::content::validateDirectory(dir.path() / "content"), std::vector<std::string>{error})
                << "the validator refuses it with the same line";
            continue;
        }
        ASSERT_EQ(error, "");
        // A new world for each case gives a probe with an empty list, so the comparison below
        // proves that one call was made and no more.
        engine::World built;
        library.install(built);
        built.loadScene(1);
        auto* probe = built.findObject("Panel/Btn")->getComponent<HbProbe>();
        // The scene binds the probe to its own object, so the component that holds the binding is
        // also the one that records the call.
        ASSERT_TRUE(probe->onTap.invoke());
        EXPECT_EQ(probe->calls, std::vector<std::string>{c.called});
    }
}

// A binding made in code is not checked by content loading: a call of the
// wrong kind is refused at the call, with one line, and runs nothing.
TEST_F(HandlerBindingTest, ABindingOfTheWrongKindMadeInCodeRunsNothing) {
    Object& o = world.createObject("Btn");
    auto& probe = o.addComponent<HbProbe>();
    // Without a value setArgument() is not called, so the binding carries no argument at all,
    // which is not the same as carrying 0.
    auto bound = [&](const char* handler, std::optional<engine::HandlerArgValue> arg) {
        HandlerBinding b{Ref<Object>(&o), handler};
        if (arg) b.setArgument(*arg);
        return b;
    };
    // Opened before the refused calls so that it collects their messages.
    engine::log::Capture log;
    EXPECT_FALSE(bound("HbNumberFunc", std::nullopt).invoke());
    EXPECT_FALSE(bound("HbMessageFunc", 2).invoke());
    EXPECT_FALSE(bound("HbPlainFunc", std::string("x")).invoke());
    EXPECT_TRUE(log.contains("the handler HbNumberFunc of Btn takes an integer: the binding gives none"));
    EXPECT_TRUE(log.contains("the handler HbMessageFunc of Btn takes a text, not an integer"));
    // Three refused calls and three lines: each refusal speaks once, including the argument given
    // to the plain handler, whose wording is not compared.
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_TRUE(probe.calls.empty());

    // The same probe still answers correct bindings after the refusals. The 0 below shows that a
    // zero counts as a given argument.
    EXPECT_TRUE(bound("HbMessageFunc", std::string("coinsAdded")).invoke());
    EXPECT_TRUE(bound("HbNumberFunc", 0).invoke());
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"message coinsAdded", "number 0"}));
}

// A press with an argument finds the button bound with that argument: an
// integer 1 and a text "1" are different arguments.
TEST_F(HandlerBindingTest, APressFindsTheButtonWithItsArgument) {
    using engine::gui::Button;
    Object& target = world.createObject("Target");
    target.addComponent<HbProbe>();
    // The buttons share one target and differ only in handler and argument, so a search can tell
    // them apart by nothing else.
    auto button = [&](const char* name, const char* handler, std::optional<engine::HandlerArgValue> arg) -> Button& {
        Button& b = world.createObject(name).addComponent<Button>();
        HandlerBinding binding{Ref<Object>(&target), handler};
        if (arg) binding.setArgument(*arg);
        b.onClick.push_back(binding);
        return b;
    };
    Button& one = button("One", "HbNumberFunc", 1);
    Button& two = button("Two", "HbNumberFunc", 2);
    Button& textOne = button("TextOne", "HbMessageFunc", std::string("1"));
    Button& hidden = button("Hidden", "HbNumberFunc", 3);
    // Its argument 3 is bound to no other button, so a search for 3 can succeed only by wrongly
    // accepting an inactive one.
    hidden.object().setActive(false);
    Button& plain = button("Plain", "HbPlainFunc", std::nullopt);

    // The list follows the order of creation. The search without an argument depends on that
    // order, as it returns `one` although `two` has the same handler.
    EXPECT_EQ(Button::clickableButtons(world), (std::vector<Button*>{&one, &two, &textOne, &plain}));
    EXPECT_EQ(Button::findBound(world, "HbNumberFunc"), &one) << "no argument asked: the first of the handler";
    EXPECT_EQ(Button::findBound(world, "HbNumberFunc", 2), &two);
    EXPECT_EQ(Button::findBound(world, "HbMessageFunc", std::string("1")), &textOne);
    // The only button of this handler holds the text "1", so the integer 1 finds nothing; the next
    // line is the reverse, with the text "2" against the integer 2.
    EXPECT_EQ(Button::findBound(world, "HbMessageFunc", 1), nullptr);
    EXPECT_EQ(Button::findBound(world, "HbNumberFunc", std::string("2")), nullptr);
    EXPECT_EQ(Button::findBound(world, "HbNumberFunc", 3), nullptr) << "an inactive button takes no press";
    // Asking for 0 does not match a binding without an argument: a missing argument is not treated
    // as zero.
    EXPECT_EQ(Button::findBound(world, "HbPlainFunc", 0), nullptr);
}

}  // namespace
