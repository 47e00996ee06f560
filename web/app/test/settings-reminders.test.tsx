// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { reminderStatusText, RemindersPage } from "../src/settings/pages/RemindersPage";
import { render, type Mounted } from "../../ui/test/render";

let view: Mounted | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
});

describe("the reminders page", () => {
  it("without a vault's reminder service, disables the switch and the test and says why", () => {
    view = render(<RemindersPage />);
    const toggle = document.querySelector<HTMLButtonElement>("[role=switch]")!;
    expect(toggle.disabled).toBe(true);
    const send = [...document.querySelectorAll("button")].find((button) => button.textContent === "Send test")!;
    expect(send.disabled).toBe(true);
    expect(document.body.textContent).toContain("Open a vault to use reminders.");
  });

  it.each([
    [{ attached: true, enabled: true, permission: "granted", android: false, closedAppDelivery: false }, "On. Reminders arrive while Corvane is running."],
    [{ attached: true, enabled: true, permission: "granted", android: true, closedAppDelivery: true }, "On. Reminders for the next 24 hours also arrive when Corvane is closed."],
    [{ attached: true, enabled: true, permission: "unsupported", android: false, closedAppDelivery: false }, "On. Reminders show inside Corvane."],
    [{ attached: true, enabled: true, permission: "denied", android: false, closedAppDelivery: false }, "Notifications are blocked by the system."],
    [{ attached: true, enabled: false, permission: "granted", android: false, closedAppDelivery: false }, "Reminders are off."],
  ] as const)("status %j reads %s", (status, text) => {
    expect(reminderStatusText(status)).toBe(text);
  });
});
