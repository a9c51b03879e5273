// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ExtraTexts.h"

#include <iterator>

namespace vexa {
namespace {

// Pairs one text identifier with its wording in each language. extraText finds the row by scanning
// and picks the column by the language index, so a row's place in kRows need not follow the enum's
// order, and a new enum value needs a row here or it reads as empty.
struct Row
{
    // The key the lookup compares; if two rows held the same value, only the first would ever be
    // returned, because the search stops at its first match.
    ExtraTxt which;
    // Null-terminated UTF-16 literals indexed 0 to 3 by the language index. The array size of 4 is
    // the same bound extraText checks, so a fifth language means changing both. Each row here
    // fills all four columns, and the Japanese column repeats the English wording except in the
    // sound-speed menu row and the rows from MenuVerifyEvidence onward.
    const char16_t *column[4]; // Korean, English, Japanese, Chinese
};

// The whole text table, searched front to back on every call. Texts holding %1 (DiskNoService,
// DiskDeclined, DiskFailed, TimeLeft, DamagedSkipped, CameraNumbered) are templates the caller
// fills: TimeLeft with "2:05" reads "2:05 left" in English. MemoLineLimit has no placeholder; the
// caller puts the count in front, so the English " lines at most in a memo." after 5 reads "5
// lines at most in a memo.", which is why that column starts with a space. Multi-line texts such
// as KeyHelp and SetupWriteFailed break lines with \n.
const Row kRows[] = {
    {ExtraTxt::CopyFailed, {u"복사하지 못했습니다.", u"Copy failed.", u"Copy failed.", u"复制失败。"}},
    {ExtraTxt::CopyReadFailed,
     {u"녹화 파일을 읽지 못했습니다.", u"The recording could not be read.",
      u"The recording could not be read.", u"无法读取录制影像。"}},
    {ExtraTxt::CopyWriteFailed,
     {u"파일을 저장하지 못했습니다.", u"The file could not be written.", u"The file could not be written.",
      u"无法写入文件。"}},
    {ExtraTxt::Copying, {u"복사 중...", u"Copying...", u"Copying...", u"正在复制..."}},
    {ExtraTxt::KeyHelp,
     {u"[ 스페이스 ]  재생 / 일시정지\n[ 엔터 ]  전체화면 / 카메라 전환\n[ ESC ]  전체화면 종료\n"
      u"[ 1 ] [ 2 ]  카메라 1 / 2 좌우 반전\n[ . ] [ , ]  다음 / 이전 프레임\n"
      u"[ Ctrl + 휠 ]  화면 확대, 끌어서 이동, 더블클릭으로 전체\n"
      u"[ [ ] [ ] ]  클립 시작 / 끝\n[ Ctrl + M ]  주행 지도\n[ B ]  가리기 상자 그리기",
      u"[ Space ]  Play / pause\n[ Enter ]  Full screen / switch camera\n[ Esc ]  Leave full screen\n"
      u"[ 1 ] [ 2 ]  Mirror camera 1 / 2\n[ . ] [ , ]  Next / previous picture\n"
      u"[ Ctrl + wheel ]  Zoom; drag to move, double-click for all\n"
      u"[ [ ] [ ] ]  Clip start / end\n[ Ctrl + M ]  Drive map\n[ B ]  Draw a blur box",
      u"[ Space ]  Play / pause\n[ Enter ]  Full screen / switch camera\n[ Esc ]  Leave full screen\n"
      u"[ 1 ] [ 2 ]  Mirror camera 1 / 2\n[ . ] [ , ]  Next / previous picture\n"
      u"[ Ctrl + wheel ]  Zoom; drag to move, double-click for all\n"
      u"[ [ ] [ ] ]  Clip start / end\n[ Ctrl + M ]  Drive map\n[ B ]  Draw a blur box",
      u"[ 空格键 ]  播放 / 暂停\n[ 回车键 ]  全屏 / 切换摄像头\n[ ESC ]  退出全屏\n"
      u"[ 1 ] [ 2 ]  镜像摄像头 1 / 2\n[ . ] [ , ]  下一帧 / 上一帧\n"
      u"[ Ctrl + 滚轮 ]  放大画面，拖动移动，双击还原\n"
      u"[ [ ] [ ] ]  片段开始 / 结束\n[ Ctrl + M ]  行车地图\n[ B ]  绘制遮挡框"}},
    {ExtraTxt::SetupWriteFailed,
     {u"설정파일을 저장하지 못했습니다.\n카드가 쓰기 금지이거나 가득 찼을 수 있습니다.",
      u"setup.xml could not be saved.\nThe card may be read-only or full.",
      u"setup.xml could not be saved.\nThe card may be read-only or full.",
      u"无法保存设置文件。\n存储卡可能为只读或已满。"}},
    {ExtraTxt::MemoLineLimit,
     {u"줄 까지만 입력이 가능합니다.", u" lines at most in a memo.", u" lines at most in a memo.", u"行以内。"}},
    {ExtraTxt::MemoNotSaved,
     {u"메모를 저장하지 못했습니다.", u"The memo could not be saved.", u"The memo could not be saved.",
      u"无法保存备忘录。"}},
    {ExtraTxt::CaptureFailed,
     {u"캡쳐 파일을 저장하지 못했습니다.", u"Capture could not be saved.", u"Capture could not be saved.",
      u"无法保存截屏。"}},
    {ExtraTxt::DiskNoService,
     {u"카드(%1)를 읽을 권한이 없고,\n권한을 요청할 디스크 서비스(UDisks2)도 없습니다.",
      u"You may not read the card (%1),\nand there is no disk service (UDisks2) to ask.",
      u"You may not read the card (%1),\nand there is no disk service (UDisks2) to ask.",
      u"无权读取存储卡（%1），\n也没有可请求权限的磁盘服务（UDisks2）。"}},
    {ExtraTxt::DiskDeclined,
     {u"카드(%1)를 읽는 것이 허가되지 않았습니다.", u"Reading the card (%1) was not authorised.",
      u"Reading the card (%1) was not authorised.", u"读取存储卡（%1）未获授权。"}},
    {ExtraTxt::DiskFailed,
     {u"디스크 서비스가 카드(%1)를 열지 못했습니다.", u"The disk service could not open the card (%1).",
      u"The disk service could not open the card (%1).", u"磁盘服务无法打开存储卡（%1）。"}},
    {ExtraTxt::MenuCopyToPc, {u"PC로 복사...", u"Copy to PC...", u"Copy to PC...", u"复制到电脑..."}},
    {ExtraTxt::MenuExportGpx,
     {u"주행 경로 내보내기 (GPX)...", u"Export track (GPX)...", u"Export track (GPX)...", u"导出轨迹 (GPX)..."}},
    {ExtraTxt::MenuExportCsv,
     {u"주행 정보 내보내기 (CSV)...", u"Export telemetry (CSV)...", u"Export telemetry (CSV)...",
      u"导出行车数据 (CSV)..."}},
    {ExtraTxt::MenuSavePdf,
     {u"보고서를 PDF로 저장...", u"Save report as PDF...", u"Save report as PDF...", u"将报告保存为 PDF..."}},
    {ExtraTxt::MenuExportTrip,
     {u"연속 주행 내보내기...", u"Export trip...", u"Export trip...", u"导出整段行程..."}},
    {ExtraTxt::ExportFailed,
     {u"파일을 내보내지 못했습니다.", u"Export failed.", u"Export failed.", u"导出失败。"}},
    {ExtraTxt::Exporting, {u"내보내는 중...", u"Exporting...", u"Exporting...", u"正在导出..."}},
    // Evidence clips
    {ExtraTxt::MenuClipStart, {u"클립 시작 [", u"Clip start [", u"Clip start [", u"片段开始 ["}},
    {ExtraTxt::MenuClipEnd, {u"클립 끝 ]", u"Clip end ]", u"Clip end ]", u"片段结束 ]"}},
    {ExtraTxt::MenuExportClip, {u"클립 내보내기...", u"Export clip...", u"Export clip...", u"导出片段..."}},
    {ExtraTxt::ClipLayout, {u"화면 배치", u"Layout", u"Layout", u"画面布局"}},
    {ExtraTxt::ClipLayoutFront, {u"전방만", u"Front only", u"Front only", u"仅前方"}},
    {ExtraTxt::ClipLayoutRear, {u"후방만", u"Rear only", u"Rear only", u"仅后方"}},
    {ExtraTxt::ClipLayoutPip, {u"전방 + 후방 작은 화면", u"Front, rear inset", u"Front, rear inset", u"前方 + 后方小画面"}},
    {ExtraTxt::ClipLayoutSide, {u"나란히", u"Side by side", u"Side by side", u"并排"}},
    {ExtraTxt::ClipOverlay, {u"시간·속도·위치 표시", u"Time, speed, place", u"Time, speed, place", u"时间·速度·位置"}},
    {ExtraTxt::ClipSpeed, {u"재생 속도", u"Speed", u"Speed", u"速度"}},
    {ExtraTxt::ClipQuality, {u"화질", u"Quality", u"Quality", u"画质"}},
    {ExtraTxt::ClipQualityStandard, {u"표준", u"Standard", u"Standard", u"标准"}},
    {ExtraTxt::ClipQualityHigh, {u"고화질", u"High", u"High", u"高"}},
    {ExtraTxt::ClipGpx, {u"GPX 경로 함께 저장", u"GPX track beside it", u"GPX track beside it", u"同时保存 GPX 轨迹"}},
    {ExtraTxt::ClipOn, {u"켬", u"On", u"On", u"开"}},
    {ExtraTxt::ClipOff, {u"끔", u"Off", u"Off", u"关"}},
    {ExtraTxt::ClipExport, {u"내보내기", u"Export", u"Export", u"导出"}},
    {ExtraTxt::ExportingClip, {u"클립을 만드는 중...", u"Making the clip...", u"Making the clip...", u"正在生成片段..."}},
    {ExtraTxt::ClipNotStamped,
     {u"클립을 저장했지만 시간과 위치를 넣지 못했습니다.", u"The clip was saved without its time and place.",
      u"The clip was saved without its time and place.", u"片段已保存，但未能写入时间和位置。"}},
    {ExtraTxt::TimeLeft, {u"%1 남음", u"%1 left", u"%1 left", u"剩余 %1"}},
    {ExtraTxt::MenuSoundHalfToDouble,
     {u"1/2x-2x에서도 소리 재생", u"Sound at 1/2x-2x", u"1/2x-2x でも音声を再生", u"1/2x-2x 时也播放声音"}},
    // Drive events and the drive map.
    {ExtraTxt::MenuDriveMap, {u"주행 지도...", u"Drive map...", u"Drive map...", u"行车地图..."}},
    {ExtraTxt::DriveMapTitle, {u"주행 지도", u"Drive map", u"Drive map", u"行车地图"}},
    {ExtraTxt::EventImpact, {u"충격", u"Impact", u"Impact", u"冲击"}},
    {ExtraTxt::EventBraking, {u"급제동", u"Harsh braking", u"Harsh braking", u"急刹车"}},
    {ExtraTxt::EventAcceleration, {u"급가속", u"Harsh acceleration", u"Harsh acceleration", u"急加速"}},
    {ExtraTxt::EventAllKinds, {u"모든 종류", u"All kinds", u"All kinds", u"全部类型"}},
    {ExtraTxt::EventAllDates, {u"모든 날짜", u"All dates", u"All dates", u"全部日期"}},
    {ExtraTxt::PassedHere, {u"여기를 지난 기록", u"Passed here", u"Passed here", u"经过此处"}},
    {ExtraTxt::NoPassesHere,
     {u"이 근처를 지난 기록이 없습니다.", u"No recording passed near here.", u"No recording passed near here.",
      u"没有经过此处附近的录像。"}},
    {ExtraTxt::ColourByKind, {u"종류별 색", u"Colour by kind", u"Colour by kind", u"按类型着色"}},
    {ExtraTxt::ColourBySpeed, {u"속도별 색", u"Colour by speed", u"Colour by speed", u"按速度着色"}},
    {ExtraTxt::IndexingCard, {u"카드 색인 중...", u"Indexing the card...", u"Indexing the card...", u"正在索引存储卡..."}},
    {ExtraTxt::DamagedSkipped,
     {u"손상된 녹화 %1개를 건너뛰었습니다.", u"%1 damaged recording(s) skipped.", u"%1 damaged recording(s) skipped.",
      u"已跳过 %1 个损坏的录像。"}},
    {ExtraTxt::RecordingPartUnreadable,
     {u"이 녹화의 일부를 읽을 수 없습니다.", u"Part of this recording cannot be read.",
      u"Part of this recording cannot be read.", u"无法读取此录像的一部分。"}},
    // Up to six cameras.
    {ExtraTxt::CameraFront, {u"전방", u"Front", u"Front", u"前方"}},
    {ExtraTxt::CameraRear, {u"후방", u"Rear", u"Rear", u"后方"}},
    {ExtraTxt::CameraInterior, {u"실내", u"Interior", u"Interior", u"车内"}},
    {ExtraTxt::CameraLeft, {u"좌측", u"Left", u"Left", u"左侧"}},
    {ExtraTxt::CameraRight, {u"우측", u"Right", u"Right", u"右侧"}},
    {ExtraTxt::CameraLeftPillar, {u"좌측 필러", u"Left pillar", u"Left pillar", u"左侧立柱"}},
    {ExtraTxt::CameraRightPillar, {u"우측 필러", u"Right pillar", u"Right pillar", u"右侧立柱"}},
    {ExtraTxt::CameraOther, {u"기타", u"Other", u"Other", u"其他"}},
    {ExtraTxt::CameraNumbered, {u"카메라 %1", u"Camera %1", u"Camera %1", u"摄像头 %1"}},
    {ExtraTxt::AllCameras, {u"모든 카메라", u"All cameras", u"All cameras", u"全部摄像头"}},
    {ExtraTxt::GridKeyHelp,
     {u"[ ESC ] 전체화면 종료          [ 스페이스바 ] 일시정지 / 재생          [ 엔터 ] 한 카메라 / 모든 카메라",
      u"[ ESC ] Exit          [ SPACE ] Pause / Play          [ ENTER ] One camera / All cameras",
      u"[ ESC ] Exit          [ SPACE ] Pause / Play          [ ENTER ] One camera / All cameras",
      u"[ ESC ] 退出全屏          [ 空格键 ] 暂停 / 播放          [ 回车键 ] 单个 / 全部摄像头"}},
    {ExtraTxt::ClipLayoutGrid, {u"모든 카메라 (격자)", u"All cameras (grid)", u"All cameras (grid)", u"全部摄像头（网格）"}},
    // Sharing evidence
    {ExtraTxt::MenuBlur, {u"가리기...", u"Blur...", u"Blur...", u"遮挡..."}},
    {ExtraTxt::MenuBlurEnd, {u"이 상자 여기서 끝내기", u"End this box here", u"End this box here", u"此框到此结束"}},
    {ExtraTxt::MenuBlurRemove, {u"이 상자 지우기", u"Remove this box", u"Remove this box", u"删除此框"}},
    {ExtraTxt::MenuBlurStills, {u"캡처 사진도 가리기", u"Blur captured stills too", u"Blur captured stills too",
                                u"截图也遮挡"}},
    {ExtraTxt::BlurDrawHint,
     {u"가릴 곳 위로 상자를 끌어 그리세요. 상자를 다시 그리면 고쳐집니다. (Esc: 취소)",
      u"Drag a box over what to hide; drawing over a box corrects it. (Esc: cancel)",
      u"Drag a box over what to hide; drawing over a box corrects it. (Esc: cancel)",
      u"拖动鼠标框住要遮挡的部分；在框上重画即可修正。（Esc：取消）"}},
    {ExtraTxt::BlurFollowing, {u"가린 상자를 따라가는 중...", u"Following the boxes...", u"Following the boxes...",
                               u"正在跟踪遮挡框..."}},
    {ExtraTxt::BlurNotFollowed,
     {u"가린 상자를 따라가지 못했습니다.", u"The boxes could not be followed.", u"The boxes could not be followed.",
      u"无法跟踪遮挡框。"}},
    {ExtraTxt::ClipFindFaces, {u"얼굴 찾기", u"Find faces", u"Find faces", u"查找人脸"}},
    {ExtraTxt::ClipFacesMayMiss,
     {u"찾은 얼굴 상자는 얼굴을 놓칠 수 있습니다.", u"Found boxes may miss faces.", u"Found boxes may miss faces.",
      u"找到的人脸框可能有遗漏。"}},
    {ExtraTxt::MenuExportEvidence,
     {u"증거 자료 내보내기...", u"Export evidence...", u"Export evidence...", u"导出证据包..."}},
    {ExtraTxt::EvidenceFolderAndZip, {u"폴더와 .zip 파일", u"Folder and .zip", u"Folder and .zip", u"文件夹和 .zip"}},
    {ExtraTxt::EvidenceFolderOnly, {u"폴더만", u"Folder only", u"Folder only", u"仅文件夹"}},
    {ExtraTxt::ExportingEvidence,
     {u"증거 자료를 만드는 중...", u"Making the evidence package...", u"Making the evidence package...",
      u"正在生成证据包..."}},
    {ExtraTxt::MenuVerifyEvidence,
     {u"증거 자료 검증...", u"Verify evidence package...", u"証拠パッケージを検証...", u"验证证据包..."}},
    {ExtraTxt::EvidencePackageFilter,
     {u"증거 자료", u"Evidence package", u"証拠パッケージ", u"证据包"}},
    {ExtraTxt::VerifyingEvidence,
     {u"증거 자료를 확인하는 중...", u"Checking the evidence package...", u"証拠パッケージを確認しています...",
      u"正在验证证据包..."}},
    {ExtraTxt::EvidenceIntact,
     {u"증거 자료가 온전합니다.", u"The package is intact.", u"証拠パッケージは改変されていません。", u"证据包完好无损。"}},
    {ExtraTxt::EvidenceNotIntact,
     {u"증거 자료가 목록과 일치하지 않습니다.", u"The package does not match its manifest.",
      u"証拠パッケージがマニフェストと一致しません。", u"证据包与清单不符。"}},
    {ExtraTxt::EvidenceNotRead,
     {u"증거 자료를 읽지 못했습니다.", u"The package could not be read.", u"証拠パッケージを読み込めませんでした。",
      u"无法读取证据包。"}},
    {ExtraTxt::EvidenceSourcesNotChecked,
     {u"원본은 확인하지 않음: 열린 카드 없음", u"Sources not checked: no card is open",
      u"元の録画は未確認: カードが開かれていません", u"未检查原始录像：未打开存储卡"}},
};

} // namespace

// Maps a text and a language index to its wording by a linear search of kRows. Example:
// (ExtraTxt::ClipOn, 3) finds the ClipOn row and returns its fourth column, "开"; (ClipOn, 1)
// returns "On"; (ClipOn, 4) or (ClipOn, -1) returns an empty QString without searching at all.
QString extraText(ExtraTxt which, int lang)
{
    // Rejects indexes outside the four columns before one is used as an array subscript; without
    // this check an out-of-range language setting would read past the end of a row's column array.
    if (lang < 0 || lang >= 4)
        return QString();
    // Compares each row's identifier in table order and returns at the first match, so the time
    // taken grows with the row's position in the table.
    for (const Row &row : kRows) {
        // QString::fromUtf16 on a bare char16_t pointer reads up to the literal's terminating zero
        // and builds a new QString from it; the table's literals themselves stay untouched.
        if (row.which == which)
            return QString::fromUtf16(row.column[lang]);
    }
    // Reached only for an identifier with no row in kRows; callers get an empty string rather than
    // an error, so a missing row shows up as blank text.
    return QString();
}

} // namespace vexa
