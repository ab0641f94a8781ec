// Switching the main window's section the way a person does: the header hides itself a moment
// after the pointer leaves it (over a full library grid it is hidden at once), so the pointer
// goes to the top first and brings it back.
export async function goToSection(page, name) {
  await page.mouse.move(640, 20);
  await page.waitForSelector("header:not(.is-hidden)");
  await page.locator("nav").getByRole("button", { name, exact: true }).click();
}
