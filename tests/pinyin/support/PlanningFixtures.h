#pragma once

#include "pinyin/PinyinDetector.h"
#include "pinyin/support/PinyinFixtures.h" // readable QString failures

#include <QString>

namespace quill::test {

/// Installs, as the shared full-pinyin decoder, a small table set built for the planning tests (a few
/// dozen syllables and words such as ni'hao, xi'huan, hen'shu'fu). Call before anything touches
/// `FullPinyinDecoder::shared()`.
void installPlanningDecoder();

/// A detector without the system word list: its built-in English words plus a few the tests need.
[[nodiscard]] const PinyinDetector& planningDetector();

/// Reads a file of tests/pinyin/golden; empty when missing.
[[nodiscard]] QString readGolden(const QString& name);
/// Compares `actual` with a golden file; with QUILL_UPDATE_GOLDEN=1 in the environment, rewrites it.
[[nodiscard]] bool matchesGolden(const QString& name, const QString& actual);

} // namespace quill::test
