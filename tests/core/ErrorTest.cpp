/*
 * Checks the exact texts of the errors the builders make and the log line that goes with them. A
 * builder returns the exception without throwing it and writes its log line at once, so each test
 * sets up a LogCapture before it calls one. The longer text with its [Note] and [Place] parts is
 * for the exception, the single line for the log. The tests also cover how system error codes
 * become HRESULT values.
 */
#include "core/Error.h"

#include "support/LogCapture.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace System;

TEST(ErrorBuilders, TextsAndLogLines) {
    TestSupport::LogCapture log;
    // The builders run while this array is filled, so the log already holds one line per row, in
    // the same order, when the loop below compares them.
    struct Case {
        std::runtime_error error;
        std::string text;
        std::string logLine;
    } cases[] = {
        {Error::fromHResult("CreateFile", "System::File::open", int32_t(0x80070002)),
         "CreateFile() failed.\n\n[Note]\nHRESULT: 0x80070002\nNo such file or directory\n\n[Place]\n"
         "System::File::open()",
         "Exception: CreateFile() failed in System::File::open() [No such file or directory] (HRESULT: "
         "0x80070002)"},
        {Error::fromHResult("D3DCompile", "Media::ShaderCompile::compileFromMemory", int32_t(0x887A0005)),
         "D3DCompile() failed.\n\n[Note]\nHRESULT: 0x887A0005\nunknown error\n\n[Place]\n"
         "Media::ShaderCompile::compileFromMemory()",
         "Exception: D3DCompile() failed in Media::ShaderCompile::compileFromMemory() [unknown error] "
         "(HRESULT: 0x887A0005)"},
        {Error::fromErrorCode("System::File::readBlock", Error::ReadFault),
         "Input/output error\n\n[Place]\nSystem::File::readBlock()",
         "Exception: Input/output error in System::File::readBlock()"},
        {Error::fromErrorCode("System::AlignedBuffer::allocMemory", Error::OutOfMemory),
         "Cannot allocate memory\n\n[Place]\nSystem::AlignedBuffer::allocMemory()",
         "Exception: Cannot allocate memory in System::AlignedBuffer::allocMemory()"},
        {Error::withNote("Effect::EffectBase::getVideoInput", "not implement."),
         "not implement.\n\n[Place]\nEffect::EffectBase::getVideoInput()",
         "Exception: not implement. in Effect::EffectBase::getVideoInput()"},
        {Error::withNote("A::b", "message", ""), "message\n\n[Note]\n\n\n[Place]\nA::b()",
         "Exception: message in A::b() []"},
        {Error::withNote("A::b", "message", "note"), "message\n\n[Note]\nnote\n\n[Place]\nA::b()",
         "Exception: message in A::b() [note]"},
        {Error::withNoteFormat("A::b", "failed to open file.", u"%s (%d)", u"動画.avi", 3),
         "failed to open file.\n\n[Note]\n動画.avi (3)\n\n[Place]\nA::b()",
         "Exception: failed to open file. in A::b() [動画.avi (3)]"},
    };
    const auto errors = log.of(Log::Type::Error);
    ASSERT_EQ(errors.size(), std::size(cases));
    // A note that is empty still prints its heading and a pair of brackets, unlike no note at all.
    // An HRESULT of the form 0x8007xxxx is described by the system text for its low 16 bits, 2
    // being "No such file or directory"; 0x887A0005 has another upper half and reads "unknown
    // error".
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].error.what(), cases[i].text);
        EXPECT_EQ(errors[i], cases[i].logLine);
    }
}

TEST(ErrorBuilders, LastErrorOfSuccessIsHResultZero) {
    TestSupport::LogCapture log;
    // The builder reads errno, so it is set right before the call. Zero stays HRESULT zero and
    // reads "Success".
    errno = 0;
    const auto error = Error::fromLastError("CreateSemaphore", "Sync::Semaphore::setMax");
    EXPECT_STREQ(error.what(),
                 "CreateSemaphore() failed.\n\n[Note]\nHRESULT: 0x00000000\nSuccess\n\n[Place]\n"
                 "Sync::Semaphore::setMax()");
    // EACCES is 13, or 0x0D, which gives 0x8007000D.
    errno = EACCES;
    EXPECT_NE(std::string(Error::fromLastError("open", "X::y").what()).find("0x8007000D\nPermission denied"),
              std::string::npos);
}

// A positive code keeps its low 16 bits under 0x8007: 30 is 0x1E and gives 0x8007001E, and 0x12345
// loses its leading 1. Zero and values that are already negative pass unchanged.
TEST(ErrorBuilders, HResultRule) {
    EXPECT_EQ(uint32_t(Error::toHResult(30)), 0x8007001Eu);
    EXPECT_EQ(Error::toHResult(0), 0);
    EXPECT_EQ(uint32_t(Error::toHResult(int32_t(0x80004005))), 0x80004005u);
    EXPECT_EQ(uint32_t(Error::toHResult(0x12345)), 0x80072345u);
}

TEST(ErrorBuilders, LongMessagesAreCutAt1023) {
    TestSupport::LogCapture log;
    const std::string message(2000, 'm');
    const std::string text = Error::withNote("A::b", message.c_str()).what();
    // The limit counts for the whole text, so a message this long leaves no room for the [Place]
    // part. The log line is cut to the same length separately.
    EXPECT_EQ(text, message.substr(0, 1023));
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].message.size(), 1023u);
}

TEST(ErrorBuilders, StructuredExceptions) {
    TestSupport::LogCapture log;
    Error::StructuredExceptionInfo info;
    // Filtering fills info with the code, the address and the module's file name for a builder to
    // use later. No module contains address 0x10, so the name is "unknown".
    Error::filterStructuredException(reinterpret_cast<const void*>(0x10), 0xC0000005, info);
    EXPECT_STREQ(info.module, "unknown");

    // An address inside this test program names the program's file.
    Error::filterStructuredException(reinterpret_cast<const void*>(&Error::toHResult), 0xC0000005, info);
    EXPECT_STREQ(info.module, "core_tests");

    // Address and module are replaced by fixed values so that the texts can be compared exactly;
    // the code 0xC0000005 stays from the last filter call.
    info.address = reinterpret_cast<const void*>(0x7FF6ABCD1234);
    std::strcpy(info.module, "codec.so");
    EXPECT_STREQ(
        Error::fromStructuredException("ICSendMessage", "Media::VideoDecompressor::decode", info).what(),
        "ICSendMessage() structured exception\n\n[Note]\nCode: 0xC0000005\nAddress 0x00007FF6ABCD1234\n"
        "Module: codec.so\n\n[Place]\nMedia::VideoDecompressor::decode()");
    EXPECT_STREQ(
        Error::fromPluginStructuredException("(void (*)())uninitializeProc", "Plugin::Unload", info,
                                             u"効果.zef2")
            .what(),
        "(void (*)())uninitializeProc() structured exception\n\n[Note]\nCode: 0xC0000005\n"
        "Address 0x00007FF6ABCD1234\nModule: codec.so\n\n[Place]\nPlugin::Unload()\n\n[Plugin]\n効果.zef2");
    // Filtering logs nothing, so there are just the two lines of the builders. The plugin one adds
    // the plugin's name at the end of both text and log line.
    const auto errors = log.of(Log::Type::Error);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0],
              "Exception: ICSendMessage() structured exception in Media::VideoDecompressor::decode() "
              "[Code: 0xC0000005 Address: 0x00007FF6ABCD1234 Module: codec.so]");
    EXPECT_EQ(errors[1], "Exception: (void (*)())uninitializeProc() structured exception in Plugin::Unload() "
                         "[Code: 0xC0000005 Address: 0x00007FF6ABCD1234 Module: codec.so Plugin: 効果.zef2]");
}
