// SPDX-License-Identifier: GPL-3.0-or-later
// Reads arbitrary bytes as a blur file (what `vexa-tool clip --blur` and the kept boxes are) and
// as an evidence package's MANIFEST.txt (what `vexa-tool verify` trusts to name files), then
// checks that whatever was read writes out and reads back the same.
// Run: fuzz_evidence CORPUS_DIR
#include "export/BlurTracks.h"
#include "export/EvidenceManifest.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    vexa::BlurSet set;
    if (vexa::parseBlurSet(bytes, &set, &error)) {
        vexa::BlurSet back;
        if (!vexa::parseBlurSet(vexa::blurSetJson(set), &back, &error) || !(back == set))
            std::abort();
    }
    vexa::EvidenceManifest manifest;
    if (vexa::parseManifest(bytes, &manifest, &error)) {
        for (const auto *entries : {&manifest.files, &manifest.sources}) {
            for (const vexa::ManifestEntry &e : *entries) {
                if (!vexa::isPlainFileName(e.name))
                    std::abort();
            }
        }
        vexa::EvidenceManifest back;
        if (!vexa::parseManifest(vexa::manifestText(manifest), &back, &error) || !(back == manifest))
            std::abort();
    }
    return 0;
}
