import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { LocaleScope } from "../i18n/LocaleScope";
import { phrases } from "../i18n/phrases";
import { textTables } from "../i18n/texts";
import { EmptyState } from "./EmptyState";

describe("Phrased texts", () => {
  it("lets a Japanese description break only between its phrases, and leaves English alone", () => {
    const text = textTables.ja.library.emptyDescription;
    const view = render(
      <LocaleScope locale="ja">
        <EmptyState title="t" description={text} />
      </LocaleScope>,
    );
    const kept = view.container.querySelector(".empty-state-description .phrased")!;
    expect(kept.textContent).toBe(text);
    expect(kept.querySelectorAll("wbr")).toHaveLength(phrases(text, "ja").length - 1);

    view.rerender(
      <LocaleScope locale="en">
        <EmptyState title="t" description={textTables.en.library.emptyDescription} />
      </LocaleScope>,
    );
    expect(view.container.querySelector(".phrased")).toBeNull();
    expect(view.container.querySelector(".empty-state-description")!.textContent).toBe(textTables.en.library.emptyDescription);
  });
});
