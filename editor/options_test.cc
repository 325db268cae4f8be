/*
 * Runs parse_editor_options on argument lists and checks the resulting command, file and refusal
 * text. One test walks a table of accepted forms; the other passes options that must be refused.
 */
#include "editor/options.h"

#include <gtest/gtest.h>

namespace vostrel {
namespace {

// What each of vostedit's own options asks for, as vostedit(1) describes them.
TEST(EditorOptions, EachOptionAsksForItsCommand) {
  struct Case {
    std::vector<std::string> args;
    EditorCommand command;
    std::string file;
  };
  // The rows cover FILE left out, as its own argument and after an equals sign; "-" must arrive as
  // given.
  const Case cases[] = {
      {{}, EditorCommand::kRun, ""},
      {{"--export"}, EditorCommand::kExport, ""},
      {{"--export", "night.json"}, EditorCommand::kExport, "night.json"},
      {{"--import=-"}, EditorCommand::kImport, "-"},
      {{"--restore", "backup.json"}, EditorCommand::kRestore, "backup.json"},
      {{"--help"}, EditorCommand::kHelp, ""},
      {{"-V"}, EditorCommand::kVersion, ""},
  };
  for (const Case& c : cases) {
    // The first row has no args[0] to name in a failure message, hence the check.
    SCOPED_TRACE(c.args.empty() ? "" : c.args[0]);
    const EditorOptions options = parse_editor_options(c.args);
    EXPECT_EQ(options.command, c.command);
    EXPECT_EQ(options.file, c.file);
  }
}

// The analyser's options are not the editor's.
TEST(EditorOptions, RefusesTheAnalysersOptions) {
  for (const char* arg : {"--check", "--report", "--quiet", "--archive"}) {
    const EditorOptions options = parse_editor_options({arg});
    EXPECT_EQ(options.command, EditorCommand::kRefused) << arg;
    // The whole message is compared, final newline included, so any rewording fails here.
    EXPECT_EQ(options.text, std::string("vostedit: unknown argument '") + arg +
                                "'; vostedit takes no arguments but --export, --import or "
                                "--restore (see vostedit --help)\n");
  }
}

}  // namespace
}  // namespace vostrel
