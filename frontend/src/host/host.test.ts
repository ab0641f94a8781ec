import { describe, expect, it } from "vitest";
import { installFakeHost } from "../testing/fakeHost";
import { cssUrl } from "../style/cssUrl";
import { assetUrl } from "./host";

describe("assetUrl", () => {
  const cases: { path: string; want: string }[] = [
    { path: "/home/u/a.jpg", want: "/home/u/a.jpg" },
    { path: "/home/u/a b.jpg", want: "/home/u/a%20b.jpg" },
    { path: "/x/#1?.png", want: "/x/%231%3F.png" },
    { path: "/x/100%.png", want: "/x/100%25.png" },
    { path: '/x/"q"<i>.png', want: "/x/%22q%22%3Ci%3E.png" },
    { path: "/x/../etc", want: "/x/../etc" },
    { path: "/照片/猫.webp", want: "/%E7%85%A7%E7%89%87/%E7%8C%AB.webp" },
  ];
  for (const c of cases) {
    it(c.path, () => {
      installFakeHost();
      expect(assetUrl(c.path)).toBe("http://127.0.0.1:4000/secret" + c.want);
    });
  }
  it("asks for a reduced copy after the encoded path, where a file name's own \"?\" cannot reach", () => {
    installFakeHost();
    expect(assetUrl("/x/a?fit=1.jpg", 384)).toBe("http://127.0.0.1:4000/secret/x/a%3Ffit%3D1.jpg?fit=384");
    expect(assetUrl("/x/a.jpg", undefined)).toBe("http://127.0.0.1:4000/secret/x/a.jpg");
  });
});

describe("cssUrl", () => {
  const cases: { input: string; want: string }[] = [
    { input: "http://h/a.jpg", want: 'url("http://h/a.jpg")' },
    { input: 'x") ; background: red; ("', want: 'url("x\\") ; background: red; (\\"")' },
    { input: "a\\b", want: 'url("a\\\\b")' },
    { input: "a\nb", want: 'url("a\\a b")' },
  ];
  for (const c of cases) it(JSON.stringify(c.input), () => expect(cssUrl(c.input)).toBe(c.want));
});
