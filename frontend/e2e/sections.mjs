// Switching the main window's section the way a person does: the header hides itself a moment
// after the pointer leaves it (over a full library grid it is hidden at once), so the pointer
// goes to the top first and brings it back.
import { revealToolbar } from "./harness.mjs";

export async function goToSection(page, name) {
  await revealToolbar(page);
  await page.locator("nav").getByRole("button", { name, exact: true }).click();
}
