import type { LanguageTag } from "./texts";

// Chinese and Japanese are written without spaces, and the engine would end a line between any two
// of their characters, even inside a word ("按修 / 改时间"). Their texts are cut into words by the
// engine's own dictionary (Intl.Segmenter) and a line may end only between them; in Japanese a
// word wholly in hiragana (a particle, an inflection such as "ます" or "せん") stays with the word
// before it, so "削除はしません" is one phrase. Punctuation stays with its neighbour on the side the
// language keeps it.
//
// Loanwords in katakana are mostly missing from that dictionary, which then cuts them where a
// shorter word it knows begins: "ホ|バー", "デスク|トップ", "フル|スクリーン" (the engine's ICU and
// Node's alike). A run of katakana, with its prolonged sound mark, is written as one word, so in
// Japanese it stays one piece.

const CHINESE_OR_JAPANESE = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}]/u;
const HIRAGANA_ONLY = /^[\p{Script=Hiragana}ー]+$/u;
const KATAKANA_FIRST = /^[\p{Script=Katakana}ー]/u;
const KATAKANA_LAST = /[\p{Script=Katakana}ー]$/u;
const PUNCTUATION_ONLY = /^\p{P}+$/u;
const OPENING = /[（「『【(["]$/u;

function startsPhrase(segment: string, previous: string, language: LanguageTag): boolean {
  if (OPENING.test(previous)) return false;
  if (PUNCTUATION_ONLY.test(segment) && !OPENING.test(segment)) return false;
  if (language !== "ja") return true;
  return !HIRAGANA_ONLY.test(segment) && !(KATAKANA_FIRST.test(segment) && KATAKANA_LAST.test(previous));
}

/**
 * The pieces of `text` between which a line may end, in order; joined they give `text` back. Only
 * Chinese and Japanese are cut; any other language is one piece (its spaces already break lines).
 */
export function phrases(text: string, language: LanguageTag): string[] {
  // A path or a name in Latin letters is left to the box's own rules.
  if (language === "en" || !CHINESE_OR_JAPANESE.test(text)) return [text];
  const pieces: string[] = [];
  for (const { segment } of new Intl.Segmenter(language, { granularity: "word" }).segment(text)) {
    const previous = pieces[pieces.length - 1];
    if (previous !== undefined && !startsPhrase(segment, previous, language)) pieces[pieces.length - 1] = previous + segment;
    else pieces.push(segment);
  }
  return pieces;
}
