import { Fragment } from "react";
import { useLanguage } from "../i18n/LocaleScope";
import { phrases } from "../i18n/phrases";

/**
 * A text that may wrap, whose lines end only between words in Chinese and Japanese (see `phrases`):
 * the pieces are kept whole and a line may break at the `wbr` between them. A piece longer than its
 * line still breaks where its box allows it (never outside the box).
 */
export function Phrased({ text }: { text: string }) {
  const pieces = phrases(text, useLanguage());
  if (pieces.length < 2) return text;
  return (
    <span className="phrased">
      {pieces.map((piece, index) => (
        <Fragment key={index}>
          {index > 0 && <wbr />}
          {piece}
        </Fragment>
      ))}
    </span>
  );
}
