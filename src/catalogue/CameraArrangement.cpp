// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CameraArrangement.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace vexa {

// Cells hold 1-based camera numbers row by row, and 0 marks an empty cell. At most kMaxCameras
// cameras are arranged; with none, the default arrangement is returned.
CameraArrangement cameraArrangement(const std::vector<CameraRole> &roles, bool carMaker)
{
    const int count = int(std::min<size_t>(roles.size(), kMaxCameras));
    CameraArrangement a;
    if (count == 0)
        return a;
    // The car-maker layout is a fixed 3x2 grid: the top row holds left pillar, front, right
    // pillar, and the bottom row left, rear, right.
    if (carMaker) {
        a.columns = 3;
        a.rows = 2;
        a.cells.assign(6, 0);
        static constexpr std::array<CameraRole, 6> kPlaces{CameraRole::LeftPillar, CameraRole::Front,
                                                           CameraRole::RightPillar, CameraRole::Left,
                                                           CameraRole::Rear, CameraRole::Right};
        std::vector<int> unplaced;
        for (int k = 0; k < count; ++k) {
            // A role that is not in kPlaces gives index 6, which fails the bounds check, so that
            // camera joins the unplaced ones, as does a second camera of a role already placed.
            const auto at = size_t(std::find(kPlaces.begin(), kPlaces.end(), roles[size_t(k)]) - kPlaces.begin());
            if (at < a.cells.size() && a.cells[at] == 0)
                a.cells[at] = k + 1;
            else
                unplaced.push_back(k + 1);
        }
        // A camera the car has no place for (a second one of a role) takes the first free cell.
        for (int camera : unplaced)
            *std::find(a.cells.begin(), a.cells.end(), 0) = camera;
        return a;
    }
    // Other footage gets a grid grown to the count: 1 camera gives 1x1, 2 give 2x1, 3 or 4 give
    // 2x2, and 5 or more give 3x2. With 3 cameras the last cell stays 0.
    a.columns = count == 1 ? 1 : count <= 4 ? 2 : 3;
    a.rows = count <= 2 ? 1 : 2;
    std::vector<int> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Cameras are put in the order of their role values. The stable sort keeps cameras of the same
    // role in camera order.
    std::stable_sort(order.begin(), order.end(),
                     [&roles](int x, int y) { return roles[size_t(x)] < roles[size_t(y)]; });
    a.cells.assign(size_t(a.columns * a.rows), 0);
    for (size_t i = 0; i < order.size(); ++i)
        a.cells[i] = order[i] + 1;
    return a;
}

// There is one role per camera, up to kMaxCameras. Cameras beyond the footage's list are Other.
// Without footage, camera 0 is Front, camera 1 is Rear, and the rest are Other.
std::vector<CameraRole> cameraRoles(const Footage *footage, int cameraCount)
{
    std::vector<CameraRole> roles;
    for (int k = 0; k < std::min(cameraCount, kMaxCameras); ++k) {
        if (footage && size_t(k) < footage->cameras.size())
            roles.push_back(footage->cameras[size_t(k)].role);
        else
            roles.push_back(footage ? CameraRole::Other : k == 0 ? CameraRole::Front : k == 1 ? CameraRole::Rear
                                                                                         : CameraRole::Other);
    }
    return roles;
}

CameraArrangement cameraArrangement(const Footage *footage, int cameraCount)
{
    // Only the car-maker family gets the fixed six-place grid; no footage counts as another
    // family.
    const bool carMaker = footage && footage->family == QLatin1String(kFamilyCarMaker);
    return cameraArrangement(cameraRoles(footage, cameraCount), carMaker);
}

ExtraTxt cameraRoleText(CameraRole role)
{
    // Other, and any value outside the listed cases, falls through to the Other text.
    switch (role) {
    case CameraRole::Front: return ExtraTxt::CameraFront;
    case CameraRole::Rear: return ExtraTxt::CameraRear;
    case CameraRole::Interior: return ExtraTxt::CameraInterior;
    case CameraRole::Left: return ExtraTxt::CameraLeft;
    case CameraRole::Right: return ExtraTxt::CameraRight;
    case CameraRole::LeftPillar: return ExtraTxt::CameraLeftPillar;
    case CameraRole::RightPillar: return ExtraTxt::CameraRightPillar;
    case CameraRole::Other: break;
    }
    return ExtraTxt::CameraOther;
}

} // namespace vexa
