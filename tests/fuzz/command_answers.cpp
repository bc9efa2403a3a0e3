// The pairing, connect and keyboard-settings answers on any output. The first
// byte picks the status, so both the success and the failure paths run.

#include "FuzzCheck.h"
#include "tools/adb/ConnectOutput.h"
#include "tools/adb/KeyboardSettingsOutput.h"
#include "tools/adb/PairingOutput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const lumatra::CommandResult result{data[0] % 3, fuzzText(data + 1, size - 1)};
    const bool running = data[0] & 0x80;

    const auto verdict = lumatra::pairingVerdict(result, running);
    const bool paired =
        result.status == 0 && result.output.contains(QStringLiteral("Successfully paired"));
    FUZZ_CHECK(verdict.failure.has_value() != paired);
    if (verdict.guid) {
        FUZZ_CHECK(paired && !verdict.guid->contains(u']'));
        FUZZ_CHECK(result.output.contains(QStringLiteral("[guid=") + *verdict.guid + u']'));
    }
    if (verdict.failure && !running)
        FUZZ_CHECK(*verdict.failure == lumatra::MirrorError(lumatra::MirrorError::adbUnavailable));
    (void)lumatra::pairingPort(result.output);

    if (lumatra::connectSucceeded(result))
        FUZZ_CHECK(result.status == 0 && result.output.contains(QStringLiteral("connected to ")));
    if (lumatra::keyboardSettingsOpened(result))
        FUZZ_CHECK(result.status == 0 && result.output.contains(QStringLiteral("Status: ok")));
    return 0;
}
