/*
 * Runs the consoles against pipes and pseudo-terminals put in place of standard input and output,
 * and compares the keys and bytes that come through. Inside an inner block the Redirects are made
 * before the console, so the console is destroyed first and its last flush still lands in the pipe
 * or pseudo-terminal. Results are copied to variables outside the block and checked after it, when
 * a failure message can no longer end up among the captured bytes. Descriptors 0 and 1 and the
 * signal handlers belong to the whole process, so a test that changes a handler itself puts the
 * old one back.
 */
#include "console/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/posix_io.h"
#include "tests/support/test_support.h"

namespace vostrel {
namespace {

using test_support::Pty;
using test_support::Redirect;

// Owns both ends of a pipe; -1 marks an end that is closed or was not opened. Resetting to -1 on
// close matters because the number may soon belong to another descriptor, which a second close
// would hit.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      read_end = fds[0];
      write_end = fds[1];
    }
  }
  ~Pipe() {
    close_read();
    close_write();
  }
  void close_read() {
    if (read_end >= 0) close(read_end);
    read_end = -1;
  }
  void close_write() {
    if (write_end >= 0) close(write_end);
    write_end = -1;
  }
  // Returns void because ASSERT_EQ needs it; a failed assertion leaves this function only, and the
  // calling test runs on.
  void send(std::string_view bytes) const {
    ASSERT_EQ(write(write_end, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What has been written so far, without waiting for more.
  std::string drain() const {
    // The write end is usually still open here, so a blocking read would hang once the pipe is
    // empty. With O_NONBLOCK the read fails instead and ends the loop; the old flags go back
    // afterwards because every duplicate of this descriptor shares them.
    const int flags = fcntl(read_end, F_GETFL);
    fcntl(read_end, F_SETFL, flags | O_NONBLOCK);
    std::string out;
    char buffer[4096];
    ssize_t got;
    while ((got = read(read_end, buffer, sizeof buffer)) > 0) {
      out.append(buffer, static_cast<size_t>(got));
    }
    fcntl(read_end, F_SETFL, flags);
    return out;
  }
};

// Reads keys until input ends; a key of -1 marks the end.
std::vector<int> keys_until_end(TerminalConsole& console) {
  std::vector<int> keys;
  // The limit of 100 keeps a console that goes on returning keys from looping for ever; the
  // missing -1 then fails the comparison.
  for (int i = 0; i < 100; ++i) {
    try {
      keys.push_back(console.read_key());
    } catch (const InputEnded&) {
      keys.push_back(-1);
      break;
    }
  }
  return keys;
}

// Bytes stay in the console until flush() or its end. The two moves outside the 80 by 25 screen
// leave no sequence, so the text follows straight after the move to column 32, row 5, which is
// sent row first as "5;32".
TEST(TerminalConsoleTest, OutputIsGatheredAndTranslated) {
  Pipe in, out;
  std::string before_flush, after_flush, after_end;
  {
    Redirect stdin_from(0, in.read_end);
    Redirect stdout_to(1, out.write_end);
    TerminalConsole console("test", ScreenOutput::kTerminal);
    console.clear_screen();
    console.move_cursor(32, 5);
    console.move_cursor(81, 1);  // off the screen
    console.move_cursor(1, 26);
    console.write("\xC9\xCD\n\a1\x01");
    before_flush = out.drain();
    console.flush();
    after_flush = out.drain();
    console.move_cursor(80, 25);
    console.write("\xDB");
  }
  after_end = out.drain();
  EXPECT_EQ(before_flush, "");
  EXPECT_EQ(after_flush, "\x1b[H\x1b[2J\x1b[5;32H╔═\r\n\a1☺");
  EXPECT_EQ(after_end, "\x1b[25;80H█");
}

TEST(TerminalConsoleTest, ReadKeyShowsPendingOutputFirst) {
  Pipe in, out;
  in.send("7");
  int key = 0;
  std::string shown;
  {
    Redirect stdin_from(0, in.read_end);
    Redirect stdout_to(1, out.write_end);
    TerminalConsole console("test", ScreenOutput::kTerminal);
    console.write("Value:");
    key = console.read_key();
    // Drained while the console still exists, so the prompt must have been written by read_key and
    // not by the destructor's flush.
    shown = out.drain();
  }
  EXPECT_EQ(key, '7');
  EXPECT_EQ(shown, "Value:");
}

// A page is written once, when its first key is awaited. In the first one, column 5 becomes four
// leading blanks, the untouched row 2 an empty line, the bell takes no cell and the blanks after
// "title" are dropped.
TEST(TerminalConsoleTest, OutputThatIsNoTerminalGetsEachPageAsPlainText) {
  Pipe in, out;
  in.send("12");
  std::string first_page, second_page, at_end;
  {
    Redirect stdin_from(0, in.read_end);
    Redirect stdout_to(1, out.write_end);
    TerminalConsole console;  // standard output is a pipe here
    console.clear_screen();
    console.write("\xC9\xCD title  \n");
    console.move_cursor(5, 3);
    console.write("Calls :\a  7");
    console.move_cursor(12, 3);
    console.read_key();
    first_page = out.drain();
    console.write("1");  // typing on the same page adds nothing to the transcript
    console.read_key();
    console.clear_screen();
    console.move_cursor(1, 2);
    console.write("second");
    console.flush();
    second_page = out.drain();
    // Both keys have been read by now, so closing the only writer makes the next read_key find the
    // end of input. It still writes the second page before it throws.
    in.close_write();
    try {
      console.read_key();
    } catch (const InputEnded&) {
    }
  }
  at_end = out.drain();
  EXPECT_EQ(first_page, "╔═ title\n\n    Calls :  7\n\n");
  EXPECT_EQ(second_page, "");  // not yet waiting for a key
  EXPECT_EQ(at_end, "\nsecond\n\n");
}

// Asked for, the transcript is written to a terminal too: text only, the bytes of show_drawn
// (the terminal's own) never, and the screen they replace not either.
TEST(TerminalConsoleTest, PlainOutputAskedForOnATerminalIsTextOnly) {
  Pipe in;
  in.send("12");
  Pty pty;
  struct termios raw;
  ASSERT_EQ(tcgetattr(pty.slave, &raw), 0);
  cfmakeraw(&raw);  // the bytes as written, without the line discipline's "\r\n"
  ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &raw), 0);
  {
    Redirect stdin_from(0, in.read_end);
    Redirect stdout_to(1, pty.slave);
    TerminalConsole console("test", ScreenOutput::kPlain);
    console.write("gone");
    console.show_drawn("\x1b[31mred");
    console.move_cursor(3, 2);
    console.write("kept");
    console.read_key();
    console.clear_screen();
    console.write("\xC9");
    console.read_key();
  }
  EXPECT_EQ(pty.read(16), "\n  kept\n\n╔\n\n");
}

// An empty screen gives just the separating newline. With text on row 25 alone, the 24 empty rows
// above it are kept as newlines so that the text stays on its row.
TEST(TerminalConsoleTest, PageTextEndsAtTheLastRowWithText) {
  MemoryConsole screen;
  EXPECT_EQ(page_text(screen), "\n");
  screen.move_cursor(3, 25);
  screen.write("x");
  EXPECT_EQ(page_text(screen), std::string(24, '\n') + "  x\n\n");
}

TEST(TerminalConsoleTest, PipedKeysDecodeThenInputEnds) {
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  };
  // An extended key arrives as two results, 0 and then its scan code: Left is 0, 75 and Delete is
  // 0, 83. Byte 0x7f reads as Backspace (8), and both "\r" and "\n" read as Enter (13).
  const Case cases[] = {
      {"\x1b[D1\r\x1b[3~\x7f\n", {0, 75, '1', 13, 0, 83, 8, 13, -1}},
      {"\x1b", {27, -1}},     // a lone Escape at the end of input
      {"5\x1b[", {'5', -1}},  // an unfinished sequence is dropped
      {"", {-1}},
  };
  for (const auto& c : cases) {
    Pipe in, out;
    in.send(c.bytes);
    in.close_write();
    std::vector<int> keys;
    bool ended_again = false;
    {
      Redirect stdin_from(0, in.read_end);
      Redirect stdout_to(1, out.write_end);
      TerminalConsole console;
      keys = keys_until_end(console);
      // keys_until_end has already used up the first InputEnded; a further call must throw again,
      // not wait or return a key.
      try {
        console.read_key();
      } catch (const InputEnded&) {
        ended_again = true;
      }
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_TRUE(ended_again);
  }
}

TEST(TerminalConsoleTest, LoneEscapeIsAKeyAfterTheDelay) {
  Pipe in, out;
  in.send("\x1b");
  int first = 0, second = 0;
  std::chrono::milliseconds waited{};
  {
    Redirect stdin_from(0, in.read_end);
    Redirect stdout_to(1, out.write_end);
    TerminalConsole console;
    const auto start = std::chrono::steady_clock::now();
    first = console.read_key();  // the writer is still there, so only the delay ends this
    waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // The key after the Escape must come through on its own, neither swallowed nor joined to the
    // Escape as a sequence.
    in.send("x");
    second = console.read_key();
  }
  EXPECT_EQ(first, 27);
  EXPECT_EQ(second, 'x');
  // A return before 45 ms would mean the Escape was not held back for the rest of a sequence; the
  // wide upper bound leaves room for a busy machine.
  EXPECT_GE(waited.count(), 45);
  EXPECT_LT(waited.count(), 1000);
}

TEST(TerminalConsoleTest, SequenceSplitAcrossWritesIsOneKey) {
  Pipe in, out;
  in.send("\x1b[");
  std::vector<int> keys;
  {
    Redirect stdin_from(0, in.read_end);
    Redirect stdout_to(1, out.write_end);
    TerminalConsole console;
    std::thread writer([&in] {
      // The 10 ms pause splits the sequence in two but stays well under the 45 ms that a lone
      // Escape is known to wait, so "C" must still complete the Right key.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      in.send("C");
      in.close_write();
    });
    keys = keys_until_end(console);
    writer.join();
  }
  EXPECT_EQ(keys, (std::vector<int>{0, 77, -1}));
}

// Types a key after two seconds, so that a signal that goes unnoticed fails the test instead
// of leaving it waiting for ever.
class FallbackKey {
 public:
  explicit FallbackKey(const Pipe& in) {
    child_ = fork();
    if (child_ == 0) {
      sleep(2);
      // _exit, unlike exit, leaves alone the exit handlers and unflushed stdio buffers the child
      // has copied from the test process.
      if (write(in.write_end, "z", 1) != 1) _exit(1);
      _exit(0);
    }
  }
  ~FallbackKey() {
    // After a failed fork child_ is -1, and kill(-1, SIGKILL) would strike every process this user
    // may signal.
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  FallbackKey(const FallbackKey&) = delete;
  FallbackKey& operator=(const FallbackKey&) = delete;

 private:
  pid_t child_ = -1;
};

// Gives the signal that ended the wait, or nullopt when a key or the end of input came first; a
// FallbackKey's "z" therefore shows up as a failed comparison.
std::optional<int> interrupted_by(TerminalConsole& console) {
  try {
    console.read_key();
  } catch (const Interrupted& e) {
    return e.signal_number;
  } catch (const InputEnded&) {
  }
  return std::nullopt;
}

// Takes a signal number and returns its handler; with a null new action, sigaction only reports
// and changes nothing.
void (*current_handler(int sig))(int) {
  struct sigaction action;
  sigaction(sig, nullptr, &action);
  return action.sa_handler;
}

TEST(TerminalConsoleTest, SignalBeforeWaitingIsNoticed) {
  Pipe in, out;
  std::optional<int> sig;
  void (*during)(int) = nullptr;
  void (*after)(int) = nullptr;
  {
    Redirect stdin_from(0, in.read_end);
    Redirect stdout_to(1, out.write_end);
    TerminalConsole console;
    during = current_handler(SIGTERM);
    FallbackKey fallback(in);
    raise(SIGTERM);
    sig = interrupted_by(console);
    // Read while the console still exists, so SIG_DFL here is the work of the interrupted
    // read_key, not of the destructor.
    after = current_handler(SIGTERM);
  }
  EXPECT_NE(during, SIG_DFL);
  EXPECT_EQ(sig, SIGTERM);
  EXPECT_EQ(after, SIG_DFL);  // given back before the caller cleans up
}

TEST(TerminalConsoleTest, SignalWhileWaitingEndsTheWait) {
  Pipe in, out;
  std::optional<int> sig;
  pid_t child = -1;
  {
    Redirect stdin_from(0, in.read_end);
    Redirect stdout_to(1, out.write_end);
    TerminalConsole console;
    FallbackKey fallback(in);
    // Taken before the fork, because getpid() in the child would name the child itself.
    const pid_t parent = getpid();
    child = fork();
    if (child == 0) {
      // Gives the parent 100 ms to get into its wait, far less than the two seconds after which
      // the fallback key would end it.
      usleep(100000);
      kill(parent, SIGINT);
      _exit(0);
    }
    sig = interrupted_by(console);  // in.write_end stays open: only the signal ends this
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(sig, SIGINT);
}

int g_caught = 0;
void count_signal(int) {
  ++g_caught;
}

// The test's handler is installed first, so the console saves it as the one to give back. While
// the console is open the count stays 0; its end restores the handler and raises the untaken
// signal again, making it 1.
TEST(TerminalConsoleTest, SignalOutsideReadKeyIsPassedOnAtTheEnd) {
  struct sigaction mine = {}, old = {};
  mine.sa_handler = count_signal;
  sigaction(SIGHUP, &mine, &old);
  g_caught = 0;
  Pipe in, out;
  int caught_while_open = -1;
  {
    Redirect stdin_from(0, in.read_end);
    Redirect stdout_to(1, out.write_end);
    TerminalConsole console;
    raise(SIGHUP);
    caught_while_open = g_caught;
  }
  const int caught_after = g_caught;
  sigaction(SIGHUP, &old, nullptr);
  EXPECT_EQ(caught_while_open, 0);
  EXPECT_EQ(caught_after, 1);
}

TEST(TerminalConsoleTest, SignalIgnoredOnEntryStaysIgnored) {
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &old);
  Pipe in, out;
  void (*during)(int) = nullptr;
  {
    Redirect stdin_from(0, in.read_end);
    Redirect stdout_to(1, out.write_end);
    TerminalConsole console;
    // Looking only afterwards would prove little: a console that caught SIGHUP and then gave it
    // back would also leave SIG_IGN.
    during = current_handler(SIGHUP);
  }
  const auto after = current_handler(SIGHUP);
  sigaction(SIGHUP, &old, nullptr);
  EXPECT_EQ(during, SIG_IGN);
  EXPECT_EQ(after, SIG_IGN);
}

// The child both handles and blocks SIGTERM. Were the handler left in place the signal would only
// be counted, and were it left blocked it would stay pending, so reraise has to undo both for the
// process to die by it.
TEST(ReraiseTest, EndsTheProcessByTheSignal) {
  const pid_t child = fork();
  if (child == 0) {
    struct sigaction mine = {};
    mine.sa_handler = count_signal;
    sigaction(SIGTERM, &mine, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    reraise(SIGTERM);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// Compares member by member, since memcmp would also take in any padding bytes, whose values mean
// nothing.
bool same_modes(const termios& a, const termios& b) {
  for (size_t i = 0; i < NCCS; ++i) {
    if (a.c_cc[i] != b.c_cc[i]) return false;
  }
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

TEST(TerminalConsoleTest, RawModeOnATerminalAndBackAfter) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  termios original{};
  ASSERT_EQ(tcgetattr(pty.slave, &original), 0);
  termios raw{};
  std::vector<int> keys;
  termios after_restore{};
  {
    Pipe out;
    Redirect stdin_from(0, pty.slave);
    Redirect stdout_to(1, out.write_end);
    TerminalConsole console;
    tcgetattr(pty.slave, &raw);
    // Sent once raw mode is on, so that no line editing, echo or newline translation touches the
    // five bytes. They make four results, as Right counts for two.
    write(pty.master, "\x1b[C9\r", 5);
    for (int i = 0; i < 4; ++i) keys.push_back(console.read_key());
    console.restore();
    console.restore();
    // Read before the console ends, to show that restore() itself gives the modes back; after_end
    // then shows that the destructor does not disturb them.
    tcgetattr(pty.slave, &after_restore);
  }
  termios after_end{};
  tcgetattr(pty.slave, &after_end);

  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | IEXTEN), 0u);
  // ISIG stays on so that Ctrl-C still raises SIGINT, which read_key reports as Interrupted.
  EXPECT_NE(raw.c_lflag & ISIG, 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | ICRNL | BRKINT | INPCK | ISTRIP), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(raw.c_cc[VMIN], 1);
  EXPECT_EQ(raw.c_cc[VTIME], 0);
  EXPECT_EQ(keys, (std::vector<int>{0, 77, '9', 13}));
  EXPECT_TRUE(same_modes(after_restore, original));
  EXPECT_TRUE(same_modes(after_end, original));
}

// Each row is drawn from column 1, so text at column 3 gets two leading blanks, and rows without
// text are skipped. The last sequence returns the cursor to column 10, row 5.
TEST(RepaintTest, ClearsThenDrawsEachRowThatHoldsAnythingThenPutsTheCursorBack) {
  MemoryConsole screen;
  screen.move_cursor(3, 2);
  screen.write("Hi\x01");
  screen.move_cursor(1, 25);
  screen.write("\xc9\xcd");
  screen.move_cursor(10, 5);
  EXPECT_EQ(repaint_sequence(screen),
            "\x1b[H\x1b[2J\x1b[2;1H  Hi\u263a\x1b[25;1H\u2554\u2550\x1b[5;10H");
  EXPECT_EQ(repaint_sequence(MemoryConsole()), "\x1b[H\x1b[2J\x1b[1;1H");
}

TEST(TerminalConsoleTest, ResizedTerminalIsDrawnAgainWhileAKeyIsAwaited) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  std::string shown;
  std::vector<int> keys;
  {
    Pipe out;
    // Input has to be a terminal here, since the guard catches SIGWINCH only then.
    Redirect stdin_from(0, pty.slave);
    Redirect stdout_to(1, out.write_end);
    TerminalConsole console("test", ScreenOutput::kTerminal);
    console.clear_screen();
    console.move_cursor(2, 3);
    console.write("ab\n\xdb");
    console.move_cursor(4, 3);
    std::thread resize([&pty] {
      // The signal is for the waiting thread, not this one.
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGWINCH);
      pthread_sigmask(SIG_BLOCK, &set, nullptr);
      // The first pause lets read_key flush the page and start waiting; the second lets the
      // repaint finish before the key ends the wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(getpid(), SIGWINCH);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      write(pty.master, "7", 1);
    });
    keys.push_back(console.read_key());
    resize.join();
    console.restore();
    shown = out.drain();
  }
  // The first drawing is the calls as they were made, the second is rebuilt from the remembered
  // screen: "ab" at column 2 comes back as row 3 from column 1 with a leading blank.
  const std::string first = "\x1b[H\x1b[2J\x1b[3;2Hab\r\n\u2588\x1b[3;4H";
  const std::string again = "\x1b[H\x1b[2J\x1b[3;1H ab\x1b[4;1H\u2588\x1b[3;4H";
  EXPECT_EQ(shown, first + again);
  EXPECT_EQ(keys, std::vector<int>{'7'});
}

TEST(TerminalConsoleTest, PipedInputLeavesNoTerminalAlone) {
  // With keys from a pipe the terminal on standard output is not touched.
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  termios original{};
  ASSERT_EQ(tcgetattr(pty.slave, &original), 0);
  termios during{};
  {
    Pipe in;
    Redirect stdin_from(0, in.read_end);
    Redirect stdout_to(1, pty.slave);
    TerminalConsole console;
    // Read while the console is open, as a change that was given back at its end would go
    // unnoticed later.
    tcgetattr(pty.slave, &during);
  }
  EXPECT_TRUE(same_modes(during, original));
}

TEST(ScreenControlTest, SequencesOnlyWhenStdoutIsATerminal) {
  Pipe out;
  bool pipe_is_terminal = true;
  {
    Redirect stdout_to(1, out.write_end);
    pipe_is_terminal = stdout_is_terminal();
    clear_screen_if_terminal();
    move_cursor_if_terminal(2, 5);
  }
  EXPECT_FALSE(pipe_is_terminal);
  EXPECT_EQ(out.drain(), "");

  Pty pty;
  ASSERT_GE(pty.slave, 0);
  bool pty_is_terminal = false;
  {
    Redirect stdout_to(1, pty.slave);
    pty_is_terminal = stdout_is_terminal();
    clear_screen_if_terminal();
    std::printf("Processing");  // stdio text keeps its place before the next sequence
    move_cursor_if_terminal(32, 5);
    // Columns start at 1, so this move is off the screen and the expected text holds no sequence
    // for it.
    move_cursor_if_terminal(0, 5);
  }
  const std::string expected = "\x1b[H\x1b[2JProcessing\x1b[5;32H";
  const std::string shown = pty.read(expected.size());
  EXPECT_TRUE(pty_is_terminal);
  EXPECT_EQ(shown, expected);
}

TEST(TerminalConsoleTest, OneConsoleAtATime) {
  // An optional lets the first console end in mid-test. The refused second one must not free the
  // first's place, and reset() must, so that a third can open.
  std::optional<TerminalConsole> first;
  first.emplace("first");
  EXPECT_THROW(TerminalConsole second("second"), std::logic_error);
  first.reset();
  EXPECT_NO_THROW(TerminalConsole again("again"));
}

TEST(WriteAllTest, WritesEverythingThroughShortWrites) {
  Pipe p;
  // One MiB is far more than a pipe usually holds, so a non-blocking write takes only part or
  // fails with EAGAIN; write_all has to wait and carry on from where it stopped.
  fcntl(p.write_end, F_SETFL, fcntl(p.write_end, F_GETFL) | O_NONBLOCK);
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  std::string received;
  std::thread reader([&] {
    char buffer[8192];
    ssize_t got;
    while ((got = read(p.read_end, buffer, sizeof buffer)) > 0) {
      received.append(buffer, static_cast<size_t>(got));
    }
  });
  const bool ok = write_all(p.write_end, data);
  // The reader's loop ends only when the last write end is closed; without this, join() would wait
  // for ever.
  p.close_write();
  reader.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(received, data);
  EXPECT_FALSE(write_all(-1, "x"));
}

}  // namespace
}  // namespace vostrel
