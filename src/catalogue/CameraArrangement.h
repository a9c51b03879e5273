// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Footage.h"
#include "core/ExtraTexts.h"

#include <vector>

namespace vexa {

// Where the cameras of one recording sit in a grid of pictures: the full-screen grid and the
// clip's grid layout use the same one.
struct CameraArrangement
{
    int columns = 1;
    int rows = 1;
    std::vector<int> cells; // row by row: the camera (1-based) in each cell, 0 for an empty one

    bool operator==(const CameraArrangement &) const = default;
};

// From the cameras' roles in camera order. One camera fills the grid, two sit side by side,
// three and four fill 2x2 and five and six 3x2, by role order. The car maker's cameras always
// sit as on the car in 3x2: left pillar, front, right pillar above; left repeater, back, right
// repeater below (a car without pillar cameras leaves those cells empty).
CameraArrangement cameraArrangement(const std::vector<CameraRole> &roles, bool carMaker);

// The roles of a recording's `cameraCount` cameras: the footage's own, or for a Vexa recording
// (null footage) front and rear, then cameras without a role.
std::vector<CameraRole> cameraRoles(const Footage *footage, int cameraCount);
// The arrangement of a recording's cameras, the car maker's where the footage is theirs.
CameraArrangement cameraArrangement(const Footage *footage, int cameraCount);

// What a camera of the role is called on the screen.
ExtraTxt cameraRoleText(CameraRole role);

} // namespace vexa
