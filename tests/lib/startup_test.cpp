/*
 * Runs application start-up against a shell that only writes down what it is asked, and checks the
 * exit code, the order of the shell's calls and the text on the error stream. The fixture points
 * XDG_CONFIG_HOME into a temporary folder before a test and puts the old setting back afterwards.
 * Its start() hands run_app a context builder and a factory for the recording shell, which writes
 * into the fixture's log. The tests outside the fixture check option parsing and the thread on
 * which a context is built.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sstream>

#include "lib/startup.hpp"
#include "support/temp_dir.hpp"

namespace corvane {
namespace {

// A shell that records what start-up asks of it, without a display.
class RecordingShell final : public Shell {
 public:
  // The log is held by reference because run_app receives the shell itself; the test reads the
  // entries after the shell may be gone.
  explicit RecordingShell(std::vector<std::string>& log, bool window_fails = false)
      : log_(log), window_fails_(window_fails) {}
  std::expected<void, std::string> create_window(const WindowConfig& entry) override {
    log_.push_back("window " + entry.label + " " + std::to_string(entry.width) + "x" + std::to_string(entry.height));
    // The request is logged before the failure is answered, so a failed creation still leaves a
    // "window" entry.
    if (window_fails_) return std::unexpected(std::string("the display went away"));
    return {};
  }
  EventSink event_sink() override {
    return [](std::string_view, const Json&) { return true; };
  }
  std::expected<void, std::string> run() override {
    log_.push_back("run");
    return {};
  }

 private:
  std::vector<std::string>& log_;
  bool window_fails_;
};

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because the following setenv may invalidate the pointer from getenv; an
    // empty optional means the variable was not set at all.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config_ = old;
    ::setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
  }
  void TearDown() override {
    if (old_config_)
      ::setenv("XDG_CONFIG_HOME", old_config_->c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

  int start(const ContextBuilder& build, bool window_fails = false) {
    return run_app(
        build,
        [&](const AppContext&, CommandRouter&, const StartupOptions&) {
          return std::make_unique<RecordingShell>(log_, window_fails);
        },
        StartupOptions{}, errors_);
  }

  testing::TempDir temp_;
  std::optional<std::string> old_config_;
  std::vector<std::string> log_;
  std::ostringstream errors_;
};

TEST_F(Startup, CreatesTheMainWindowThenRuns) {
  EXPECT_EQ(start([] { return generate_app_context(EmbeddedAssets{}); }), 0);
  EXPECT_EQ(log_, (std::vector<std::string>{"window main 1280x820", "run"}));
  EXPECT_EQ(errors_.str(), "");
  EXPECT_TRUE(std::filesystem::is_directory(temp_ / "config" / "app.corvane.desktop"));
}

TEST_F(Startup, AContextWithoutTheMainWindowStopsWith101) {
  const int code = start([] {
    auto context = generate_app_context(EmbeddedAssets{});
    context.windows.clear();
    return context;
  });
  EXPECT_EQ(code, 101);
  EXPECT_TRUE(log_.empty());
  // rfind with position 0 can match only at the very start, so this is a prefix check.
  EXPECT_EQ(errors_.str().rfind("error while running Corvane", 0), 0u) << errors_.str();
}

TEST_F(Startup, AWindowThatCannotBeCreatedStopsWith101) {
  EXPECT_EQ(start([] { return generate_app_context(EmbeddedAssets{}); }, true), 101);
  EXPECT_EQ(errors_.str(), "error while running Corvane: the display went away\n");
}

TEST_F(Startup, AContextThatFailsToBuildStopsWith101) {
  // The return type is spelled out because a body that only throws would be deduced as void.
  const int code = start([]() -> AppContext { throw std::runtime_error("bad asset table"); });
  EXPECT_EQ(code, 101);
  EXPECT_TRUE(log_.empty());
  EXPECT_NE(errors_.str().find("the generated application context failed during creation"), std::string::npos);
}

TEST_F(Startup, AnUnusableDataFolderStopsBeforeTheWindow) {
  // A plain file takes the path where the first test expects a directory, so the folder cannot be
  // created there.
  temp_.write("config/app.corvane.desktop", "a file where the folder belongs");
  EXPECT_EQ(start([] { return generate_app_context(EmbeddedAssets{}); }), 101);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(errors_.str().rfind("error while running Corvane: ", 0), 0u);
}

TEST(StartupOptions, AutomationFlag) {
  const std::string_view with[] = {"--automation"};
  const std::string_view without[] = {"--other"};
  EXPECT_TRUE(parse_startup_options(with).automation);
  EXPECT_FALSE(parse_startup_options(without).automation);
}

TEST(ContextThread, BuildsOnItsOwnThreadWithAnEightMebibyteStack) {
  const auto caller = ::pthread_self();
  std::size_t stack = 0;
  bool own_thread = false;
  auto built = build_context_on_thread([&] {
    // pthread_equal answers non-zero for the same thread, hence the negation. The stack size is
    // also read in here, since pthread_self() must name the building thread.
    own_thread = !::pthread_equal(caller, ::pthread_self());
    pthread_attr_t attributes;
    ::pthread_getattr_np(::pthread_self(), &attributes);
    ::pthread_attr_getstacksize(&attributes, &stack);
    ::pthread_attr_destroy(&attributes);
    return generate_app_context(EmbeddedAssets{});
  });
  ASSERT_TRUE(built);
  EXPECT_TRUE(own_thread);
  EXPECT_GE(stack, kContextThreadStack);
}

}  // namespace
}  // namespace corvane
