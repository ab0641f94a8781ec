import { fireEvent } from "@testing-library/react";
import { expect } from "vitest";

/**
 * Fails the load of the picture `current()` gives, fetched so that its pixels can be read, as the
 * asset server fails one whose content is no JPEG; expects the picture loaded again in a new
 * element, from the same source, without asking for its pixels, and gives that element.
 */
export function refusePixels(current: () => Element): Element {
  const asking = current();
  expect(asking.getAttribute("crossorigin")).toBe("anonymous");
  fireEvent.error(asking);
  const plain = current();
  expect(plain).not.toBe(asking);
  expect(plain.getAttribute("crossorigin")).toBeNull();
  expect(plain.getAttribute("src")).toBe(asking.getAttribute("src"));
  return plain;
}
