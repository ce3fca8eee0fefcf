#pragma once

#include "pinyin/Message.h"
#include "pinyin/PinyinGuardFragment.h"

#include <QList>
#include <QStringList>

namespace quill {

/// A complete request for the one-call pinyin-intent strategy.
struct OpenPinyinIntentRequest {
    QList<Message> messages; ///< exactly two: system, then user
    QStringList candidates;  ///< the numbered candidates the user message shows (may be empty)
    QList<PinyinGuardFragment> guardFragments; ///< must not survive untranslated in the reply's text
};

} // namespace quill
