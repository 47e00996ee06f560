/*
 * Takes the program from its arguments to its exit code. run_app builds the application context on
 * a separate thread, makes the shell, runs app_setup, then stays in the shell's event loop until
 * it returns. A failure reported by one of these steps is written to the error stream and becomes
 * the startup failure exit code.
 */
#include "lib/startup.hpp"

#include <pthread.h>
#include <cstring>
#include <exception>
#include <optional>

#include "lib/setup.hpp"

namespace corvane {

StartupOptions parse_startup_options(std::span<const std::string_view> arguments) {
  StartupOptions options;
  for (const auto argument : arguments) {
    // Other arguments are ignored, not reported.
    if (argument == "--automation") options.automation = true;
  }
  return options;
}

namespace {

struct ContextJob {
  const ContextBuilder* build = nullptr;
  std::optional<AppContext> context;
  std::string failure;
};

// An exception leaving a thread's start routine would end the process, so it is caught here and
// handed back as text in the job.
void* build_context_thread(void* raw) {
  auto* job = static_cast<ContextJob*>(raw);
  try {
    job->context = (*job->build)();
  } catch (const std::exception& error) {
    job->failure = error.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

std::expected<AppContext, std::string> build_context_on_thread(const ContextBuilder& build_context) {
  ContextJob job;
  job.build = &build_context;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0)
    return std::unexpected(std::string("unable to create thread with 8MiB stack: ") + std::strerror(created));
  // The job lives in this stack frame, so the thread must have ended before the job is read or the
  // function returns.
  pthread_join(thread, nullptr);
  if (!job.context) return std::unexpected("the generated application context failed during creation: " + job.failure);
  return std::move(*job.context);
}

int run_app(const ContextBuilder& build_context, const ShellFactory& make_shell, const StartupOptions& options,
            std::ostream& errors) {
  auto context = build_context_on_thread(build_context);
  if (!context) {
    errors << context.error() << std::endl;
    return kStartupFailureExitCode;
  }
  auto fail = [&](std::string_view why) {
    errors << "error while running Corvane: " << why << std::endl;
    return kStartupFailureExitCode;
  };
  // Declared before the shell so they outlive it: commands in flight when the
  // window closes still hold them.
  CommandRouter router;
  SharedStates states;
  std::unique_ptr<Shell> shell;
  try {
    shell = make_shell(*context, router, options);
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  if (!shell) return fail("the desktop shell could not be created");
  try {
    if (auto setup = app_setup(*context, *shell, router, states); !setup) return fail(setup.error());
  } catch (const std::exception& error) {
    return fail(error.what());
  }
  auto ran = shell->run();
  // This comes before `ran` is checked, so pending registry writes are settled even when the loop
  // failed, and while `states` is still alive.
  for (const auto& finish : states.finish_before_exit) finish();
  if (!ran) return fail(ran.error());
  return 0;
}

}  // namespace corvane
