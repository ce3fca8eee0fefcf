/*
 * Holds the fixed wording that tells the model how to answer: rule out real English first, then
 * recover the Chinese, then translate it. The steps name the answer's fields (input_type, status,
 * interpreted_chinese, candidate_index, text), so their spelling here must agree with whatever
 * reads the answer. Some lines are alternatives, and a prompt picks the one that fits its
 * evidence.
 */
#pragma once

#include <QStringView>

/// The Chinese rule lines shared by the realtime pinyin-intent prompt and the one-call open pinyin intent
/// request. Every line begins with "- " except the labels.
namespace quill::PinyinIntentRules {

inline constexpr QStringView kTaskLine = u"请在一次响应中先恢复中文意图，再把它翻译成最自然的英文。";
// The labels end in a full-width colon because the value is appended directly after them.
inline constexpr QStringView kRawInputLabel = u"原始键盘输入：";
inline constexpr QStringView kSyllablesLabel = u"客户端解码音节（权威音节边界，不要重新拆分）：";
inline constexpr QStringView kDecisionOrderHeading = u"判定顺序：";

inline constexpr QStringView kStepOne =
    u"- 第一步：只判断原始键盘输入在当前语境下是英文，还是中文全拼或双拼编码；如果它是可识别的英文单词、"
    u"工程复合词或自然的拼写变体，返回 input_type=english 和 status=unchanged。";
inline constexpr QStringView kStepTwo =
    u"- 第二步：如果它不是有效英文，就根据解码音节和候选恢复最自然、最常用的中文表达，写入 "
    u"interpreted_chinese，不要从拼音直接跳到英文；如果找不到真实、常用的中文（读法不成词，也不符合语境），"
    u"不要硬凑：原始输入更像英文时回到第一步判为 unchanged，否则返回 abstain。";
inline constexpr QStringView kStepThreeWithCandidates =
    u"- 第三步：把 interpreted_chinese 翻译成最终英文 text；采用某个编号候选时，同时返回它的 1-based "
    u"candidate_index；自行组织了更自然的中文时，返回 candidate_index=null。";
// Fixes candidate_index to null, since there is no numbered list for an index to point into.
inline constexpr QStringView kStepThreeWithoutCandidates =
    u"- 第三步：把 interpreted_chinese 翻译成最终英文 text；本次没有提供编号候选，candidate_index 固定为 "
    u"null。";

// This rule and the next three are alternatives, for a failed decode, whole-phrase evidence,
// combined candidates and single characters; they differ in how readily status=ok may be returned.
inline constexpr QStringView kDecodeFailedRule =
    u"- 客户端解码失败：只有在仍能清楚地恢复中文时才返回 status=ok，否则返回 input_type=uncertain 和 "
    u"status=abstain。";
inline constexpr QStringView kReliableEvidenceRule =
    u"- 客户端有完整词组证据：如果原始输入不是有效英文，就必须选定一个中文意图并返回 "
    u"status=ok；只有所有候选和语境都说不通时才返回 abstain。";
inline constexpr QStringView kDynamicCandidatesRule =
    u"- 这些是动态组合候选，本身不能证明输入是中文：先根据原始输入排除真实英文；如果原始输入不是有效英文，"
    u"且候选中有常用、通顺的中文表达，就必须选用它，写入 interpreted_chinese 并返回 "
    u"status=ok；不要仅因为候选是组合生成的就返回 abstain。";
inline constexpr QStringView kCharacterOnlyRule =
    u"- 客户端只有逐字候选：只有语境或常见搭配能组成明确的中文时才返回 status=ok，否则返回 "
    u"input_type=uncertain 和 status=abstain。";

inline constexpr QStringView kStatusLanguageRule =
    u"- status=ok 时 interpreted_chinese 必须是中文，text 必须是对应英文；status=unchanged/abstain 时 "
    u"interpreted_chinese=null。";
inline constexpr QStringView kSelfCheckRule =
    u"- 最后自查：interpreted_chinese "
    u"必须是日常中文里真实存在的常用词或自然短语；逐字硬拼、没有人这样说的组合"
    u"（例如“一言收”）无效；宁可返回 abstain，也不要输出硬凑的读法。";

} // namespace quill::PinyinIntentRules
