// SPDX-License-Identifier: GPL-3.0-or-later
// Reads the partition table, superblock and directories of a card into memory, keeping the
// recordings that can be trusted and a list of everything that cannot.
#pragma once

#include "CardFormat.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexa::card {

struct Recording
{
    Entry entry;
    int folder = 0;
    std::uint64_t deviceOffset = 0; // first data byte, from the start of the device
};

enum class SlotState : std::uint8_t
{
    Free,
    Recording,
    Damaged
};

struct Problem
{
    int folder = -1;        // -1: the card as a whole
    std::int64_t slot = -1; // -1: the folder as a whole
    std::string text;
};

struct Volume
{
    std::uint64_t deviceSize = 0;
    std::uint64_t partitionOffset = 0;
    Superblock superblock;
    std::array<std::vector<Recording>, kFolderCount> recordings; // ascending file id = write order
    std::array<std::vector<SlotState>, kFolderCount> slotStates;
    std::vector<Problem> problems;
    std::uint32_t highestId = 0; // over every entry with a good checksum, listed or not
};

enum class VolumeStatus
{
    Ok,
    Io,
    NoCard,
    Damaged
};

// Size of the regular file or block device open on fd; false for anything else.
bool deviceSize(int fd, std::uint64_t *size);
// Reads exactly n bytes at offset; false on an error or the end of the device.
bool readFully(int fd, void *buffer, std::size_t n, std::uint64_t offset);

// Finds the Vexa partition and reads its directories. Entries that are damaged, point past
// the end of the device or share a file id are left out and listed in problems; the card
// as a whole fails only when its partition table or superblock cannot be trusted.
// Without directories only the partition table and superblock are read (a quick probe).
VolumeStatus readVolume(int fd, Volume *volume, std::string *why, bool withDirectories = true);

} // namespace vexa::card
