// The real executable on a script, killed with SIGKILL at a chosen moment
// once it has answered what a test waits for: how the durability tests
// check that whatever the game reported kept is still whole afterwards.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace qv::testing {

struct KilledRunOutcome {
  bool started = false;       ///< the game could be started at all
  bool ready = false;         ///< `ready` held before the game's answers ended
  bool killedMidRun = false;  ///< the kill landed while the game still ran
};

/// Runs the game --headless on `script` with its data in `dataDir` (stderr
/// dropped), handing each answer line to `onAnswer`. Once `ready()` holds it
/// waits `delay`, kills the game and still reads what it wrote before dying.
inline KilledRunOutcome runAndKill(const std::string& script, const std::string& dataDir,
                                   std::chrono::microseconds delay,
                                   const std::function<void(const nlohmann::json&)>& onAnswer,
                                   const std::function<bool()>& ready) {
  KilledRunOutcome outcome;
  int fds[2];
  if (pipe(fds) != 0) return outcome;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 2);
    execl(QUORVEL_BINARY, QUORVEL_BINARY, "--headless", "--script", script.c_str(), "--data-dir",
          dataDir.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return outcome;
  }
  outcome.started = true;
  std::string pending;
  auto readSome = [&] {
    char buf[4096];
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) return false;
    pending.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
      auto j = nlohmann::json::parse(pending.substr(0, nl), nullptr, false);
      pending.erase(0, nl + 1);
      if (!j.is_discarded()) onAnswer(j);
    }
    return true;
  };
  while (!ready() && readSome()) {
  }
  outcome.ready = ready();
  if (outcome.ready) std::this_thread::sleep_for(delay);
  kill(pid, SIGKILL);
  while (readSome()) {
  }
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid)
    outcome.killedMidRun = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return outcome;
}

}  // namespace qv::testing
