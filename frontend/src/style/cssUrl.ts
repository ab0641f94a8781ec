// A CSS url() value from outside text (an asset or image URL). The value is written as a quoted
// string with quotes, backslashes and line breaks escaped, so it can never close the string or
// the declaration it sits in.
export function cssUrl(url: string): string {
  let escaped = "";
  for (const ch of url) {
    const code = ch.codePointAt(0) ?? 0;
    if (ch === '"' || ch === "\\") escaped += "\\" + ch;
    else if (code < 0x20 || code === 0x7f) escaped += "\\" + code.toString(16) + " ";
    else escaped += ch;
  }
  return `url("${escaped}")`;
}
