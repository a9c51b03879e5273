// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vexa {

enum class VideoCodec { H264, H265 };

} // namespace vexa
