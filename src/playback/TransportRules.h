// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telemetry/Telemetry.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace vexa {

// What the transport stands on: no source, a catalogue without an open recording, or an open
// recording playing or paused. The numbers are those the commands were written against.
enum class TransportState : int { NoSource = 0, Playing = 3, Paused = 4, CatalogueLoaded = 5 };

} // namespace vexa

// The rules behind the transport commands, free of windows and graphs.
namespace vexa::transport {

using enum TransportState;

constexpr int kNormalSpeedStep = 3;
constexpr int kSlowestStep = 0;
constexpr int kFastestStep = 6;
constexpr int kStepSeconds = 5;
constexpr int kBookmarkMargin = 2;
// Each step runs at the rate its label says, "1/8x" to "8x".
constexpr float kSpeedRates[7] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};

float speedRate(int step);
// The rate a graph runs at: within the table's slowest and fastest.
float clampedRate(float rate);

// What the decoders leave out at a rate: at 4x the pictures nothing refers to, at 8x all but
// the key frames, so that fast play shows fewer pictures instead of falling behind. Three or
// more cameras decoded at 4x are more than two cores keep up with (four 1280x960 36 fps ones
// decode at about 0.4 core-seconds a second at 1x): key frames only there too.
enum class TrickMode { None, SkipNonReference, KeyFramesOnly };
TrickMode trickModeFor(float rate, int decodedCameras = 1);

int stepBack(int position);
int stepForward(int position, int length);

// Target seconds of the bookmark commands, or -1 when there is none. Second 0 is never a
// previous bookmark; the margin lets repeated presses pass the bookmark just reached.
int previousBookmark(const std::vector<std::uint8_t> &flags, int position);
int nextBookmark(const std::vector<std::uint8_t> &flags, int position, int length);

// The second a pixel of the position slider stands for (x relative to the slider's left).
int secondAtPixel(const SeekBarTable &table, int x, int length);

// Volume 0..100 as the two 16-bit halves of a wave-out volume word.
std::uint32_t waveOutVolume(int volume);
// The player's own linear volume (0.0 .. 1.0) for the same setting.
double playerVolume(int volume);

// Brightness 0..100 as a luminance offset of -150..+150.
int luminanceOffset(int brightness);

// "%02d:%02d/%02d:%02d" and "%02d:%02d".
QString timeText(int second, int length);
QString minutesSeconds(int second);

// Whether a step plays its sound: 1x always; 1/2x and 2x as well when the user asked for it
// (their pitch kept), every other step never.
bool soundAt(int step, bool halfToDouble);

struct SpeedChange
{
    int step;
    bool volumeChanged; // whether the sound level is set again (restored where the step has sound, silenced otherwise)
    bool soundOn;       // the level to set when it changes
};
SpeedChange slower(int step, bool halfToDouble = false);
SpeedChange faster(int step, bool halfToDouble = false);

// Which speed controls a speed command leaves enabled at the step it reached: each direction
// is off at its end of the table, the speed label at 1x.
enum class SpeedCommand { Normal, Slower, Faster };
struct SpeedEnabling
{
    bool normal; // the speed label, which goes back to 1x
    bool slower;
    bool faster;
};
SpeedEnabling speedEnablingAfter(SpeedCommand command, int step);

// The kind filter: a kind is on while its "on" button is shown. Pressing an "on" button switches
// its kind off, but only while another kind is on; pressing an "off" button switches its kind on.
struct KindsOn
{
    bool normal = true;
    bool event = true;
    bool motion = true;
};
enum class KindButton { NormalOn, NormalOff, EventOn, EventOff, MotionOn, MotionOff };
// The kinds after the press; empty when the press is refused and nothing at all happens.
std::optional<KindsOn> kindsAfterPress(KindsOn on, KindButton pressed);

// Which controls a transport state enables.
struct Enabling
{
    bool captureAndPrint = false;
    bool fullScreen = false;
    bool transport = false; // prev/next file, steps, pause, slower/faster
    bool bookmarks = false;
    bool kindsAndOrder = false;
};
Enabling enablingFor(TransportState state, bool fullScreenShown, bool haveBookmarks);

// Hundreds, tens and units of the speed readout (leading zeros kept).
std::vector<int> speedDigits(int kmh);

} // namespace vexa::transport
