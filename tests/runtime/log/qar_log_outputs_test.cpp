/*
 * Checks the log outputs against their shared interface: the console output built by the stdout
 * factory and the two singleton null outputs report fixed type and name strings, and they answer
 * interface queries for the output and object ids. Only the null file output answers the
 * file-output id. Null outputs accept every call and stay usable after destroy. The console prints
 * each write as its own line, and the factory returns the null stdout output when the name is null
 * or the allocation fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "corvane/qar_status.h"
#include "runtime/alloc_failure.h"
#include "runtime/log/iqar_file_output.h"
#include "runtime/log/qar_log_interface_id.h"
#include "runtime/log/qar_null_output.h"
#include "runtime/log/qar_stdout_output_factory.h"

namespace {

TEST(LogOutputs, TypesNamesAndInterfaces) {
  QarStdoutOutputFactory stdout_factory;
  // The created console is released with destroy at the end of the test, while the null outputs
  // are shared instances that are never released here.
  IQarLogOutput* console = stdout_factory.create("console", nullptr);
  IQarLogOutput* null_file = QarNullFileOutput::instance();
  IQarLogOutput* null_stdout = QarNullStdoutOutput::instance();

  struct {
    IQarLogOutput* output;
    const char* type;
    const char* name;
    bool is_file;
  } cases[] = {
      {console, "stdout", "console", false},
      {null_file, "null_file", "null_file", true},
      {null_stdout, "null_standard", "null_standard", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.output->get_type(), c.type);
    EXPECT_STREQ(c.output->get_name(), c.name);
    EXPECT_EQ(c.output->reserved(), kErrNotSupported);
    void* out = nullptr;
    EXPECT_EQ(c.output->query_interface(kIidQarLogOutput, &out), kOk);
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(c.output->query_interface_again(kIidQarLogObject, &out), kOk);
    EXPECT_EQ(out, static_cast<IQarLogObject*>(c.output));
    EXPECT_EQ(c.output->query_interface(kIidQarFileOutput, &out),
              c.is_file ? kOk : kErrNoInterface);
    // A refused query clears out, so a non-null result shows that the query was answered.
    EXPECT_EQ(out != nullptr, c.is_file);
    EXPECT_EQ(c.output->query_interface(kIidQarLogger, &out), kErrNoInterface);
    EXPECT_EQ(out, nullptr);
  }
  console->destroy();
}

TEST(LogOutputs, NullOutputsAcceptEverythingAndSurviveDestroy) {
  auto* null_file = QarNullFileOutput::instance();
  EXPECT_EQ(null_file->write("x"), kOk);
  EXPECT_TRUE(null_file->set_max_size(0));
  EXPECT_EQ(null_file->set_path(nullptr), kOk);
  null_file->destroy();
  QarNullStdoutOutput::instance()->destroy();
  EXPECT_STREQ(null_file->get_name(), "null_file");
  EXPECT_EQ(QarNullStdoutOutput::instance()->write("x"), kOk);
}

TEST(LogOutputs, StdoutPrintsEachLineWithALineEnd) {
  QarStdoutOutputFactory factory;
  IQarLogOutput* console = factory.create("console", nullptr);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(console->write("one"), kOk);
  EXPECT_EQ(console->write("two"), kOk);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "one\ntwo\n");
  console->destroy();
}

TEST(LogOutputs, FactoriesFallBackToTheirNullOutput) {
  QarStdoutOutputFactory factory;
  EXPECT_EQ(factory.create(nullptr, nullptr), QarNullStdoutOutput::instance());
  // With an allocation failure armed, the factory hands back the shared null stdout output instead
  // of returning null.
  AllocFailure fail(1);
  EXPECT_EQ(factory.create("console", nullptr), QarNullStdoutOutput::instance());
  EXPECT_TRUE(fail.triggered());
}

}  // namespace
