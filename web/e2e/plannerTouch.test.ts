// The Calendar under a finger, in Chromium's phone context: a long press
// drags a block to another hour and a month chip to another day, a finger
// that moves at once scrolls and moves nothing, and a sideways swipe steps
// the days.
import { type CDPSession, type Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { useAppBrowser } from "./support/browser";
import { appUrl } from "./support/urls";

const SESSION = "window.__corvaneAutomation.appStore().getState().session";
const PHONE_HOUR_PX = 56;
const LONG_PRESS_WAIT_MS = 600;

const chrome = useAppBrowser();

function dayText(date: Date): string {
  return `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;
}

/** The demo vault on a phone with one event today 9:00–10:00, and the Calendar open in `state`. */
async function openCalendar(state: Record<string, unknown>): Promise<{ page: Page; cdp: CDPSession; today: string }> {
  const context = await chrome.newContext({ viewport: { width: 480, height: 844 }, hasTouch: true, isMobile: true });
  const page = await context.newPage();
  await page.goto(appUrl());
  await page.getByText("Try the demo vault").click();
  await page.locator('[data-testid="mobile-shell"]').waitFor();
  const today = await page.evaluate(() => {
    const now = new Date();
    return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;
  });
  await page.evaluate(
    `(async () => {
      const session = ${SESSION};
      if (!session.vault.allFolders().includes("Touch")) await session.vault.createFolder("Touch");
      await session.vault.createNote({ folder: "Touch", name: "Swim", content: "---\\nduring:\\n  start: ${today}T09:00\\n  end: ${today}T10:00\\n---\\n" });
      session.workspace.openView({ type: "planner-calendar", state: ${JSON.stringify(state)} });
    })()`,
  );
  const cdp = await context.newCDPSession(page);
  return { page, cdp, today };
}

const swimText = (page: Page) => page.evaluate(`${SESSION}.vault.readNote("Touch/Swim.md").then((read) => read.content)`) as Promise<string>;

/** A finger pressed at `from`, held `holdMs`, moved by `dx`, `dy` in steps and lifted. */
async function touchDrag(cdp: CDPSession, from: { x: number; y: number }, dx: number, dy: number, holdMs: number): Promise<void> {
  const steps = 8;
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: from.x, y: from.y }] });
  await new Promise((done) => setTimeout(done, holdMs));
  for (let step = 1; step <= steps; step++) {
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x: from.x + (dx * step) / steps, y: from.y + (dy * step) / steps }] });
    await new Promise((done) => setTimeout(done, 16));
  }
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

async function centreOf(page: Page, selector: string): Promise<{ x: number; y: number }> {
  const box = (await page.locator(selector).first().boundingBox())!;
  return { x: box.x + box.width / 2, y: box.y + Math.min(box.height / 2, 12) };
}

describe("the Calendar under a finger", () => {
  it("scrolls under a quick finger, drags a block after a long press and steps by a swipe", async () => {
    const { page, cdp, today } = await openCalendar({});
    const block = '.crpl-block[aria-label="Swim, 9:00 – 10:00"]';
    await page.locator(block).waitFor();
    expect(await page.locator(".crpl-grid__column").count()).toBe(3);
    await page.evaluate(`document.querySelector(".crpl-grid__scroll").scrollTop = 8 * ${PHONE_HOUR_PX}`);

    // A finger that moves at once scrolls the grid and leaves the note alone.
    const before = await page.evaluate(`document.querySelector(".crpl-grid__scroll").scrollTop`);
    await touchDrag(cdp, await centreOf(page, block), 0, -PHONE_HOUR_PX * 2, 0);
    await page.waitForTimeout(400);
    expect(await page.evaluate(`document.querySelector(".crpl-grid__scroll").scrollTop`)).not.toBe(before);
    expect(await swimText(page)).toContain(`start: ${today}T09:00`);

    // Held still for the long press, then moved an hour down: the note moves.
    await page.locator(block).scrollIntoViewIfNeeded();
    await touchDrag(cdp, await centreOf(page, block), 0, PHONE_HOUR_PX, LONG_PRESS_WAIT_MS);
    await expect.poll(() => swimText(page)).toContain(`start: ${today}T10:00`);
    expect(await swimText(page)).toBe(`---\nduring:\n  start: ${today}T10:00\n  end: ${today}T11:00\n---\n`);
    // The press that ended the drag opened no popover.
    expect(await page.locator(".crpl-pop").count()).toBe(0);

    // A sideways swipe over the grid steps three days on.
    const firstHead = () => page.locator(".crpl-grid__dayhead").first().getAttribute("data-day");
    const shown = await firstHead();
    const grid = await centreOf(page, ".crpl-grid__heads");
    await touchDrag(cdp, { x: grid.x + 100, y: grid.y }, -200, 5, 0);
    const next = new Date(`${shown}T12:00`);
    next.setDate(next.getDate() + 3);
    await expect.poll(firstHead).toBe(dayText(next));
  });

  it("moves a month chip to another day after a long press, keeping its time", async () => {
    const { page, cdp, today } = await openCalendar({ mode: "month" });
    const chip = `.crpl-month__cell[data-cell="${today}"] .crpl-chip[aria-label^="Swim"]`;
    await page.locator(chip).waitFor();
    const weekday = (new Date(`${today}T12:00`).getDay() + 6) % 7;
    // A day sideways within the same week row.
    const shift = weekday < 6 ? 1 : -1;
    const target = new Date(`${today}T12:00`);
    target.setDate(target.getDate() + shift);
    const from = await centreOf(page, chip);
    const cell = (await page.locator(`.crpl-month__cell[data-cell="${dayText(target)}"]`).boundingBox())!;
    await touchDrag(cdp, from, cell.x + cell.width / 2 - from.x, cell.y + cell.height / 2 - from.y, LONG_PRESS_WAIT_MS);
    await expect.poll(() => swimText(page)).toContain(`start: ${dayText(target)}T09:00`);
    expect(await swimText(page)).toBe(`---\nduring:\n  start: ${dayText(target)}T09:00\n  end: ${dayText(target)}T10:00\n---\n`);
  });
});
