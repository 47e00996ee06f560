// @vitest-environment jsdom
import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { configureAppStore } from "../src/boot/appStore";
import { attachReminders, type ReminderAttachment } from "../src/reminders/reminderControls";
import { reminderStatusText, RemindersPage } from "../src/settings/pages/RemindersPage";
import { render, type Mounted } from "../../ui/test/render";

let view: Mounted | null = null;
let detach: (() => void) | null = null;
afterEach(() => {
  view?.unmount();
  view = null;
  detach?.();
  detach = null;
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

  it("shows a notice when the switch or the test fails", async () => {
    const notices = { show: vi.fn() };
    configureAppStore({ notices });
    const refused = () => Promise.reject(new Error("The notification service is not running"));
    const attachment = {
      notifier: { request: refused, permission: async () => "prompt", show: refused },
      android: false,
      settings: () => ({ enabled: false, defaultReminder: "none" }),
      saveSettings: async () => undefined,
      permission: () => "prompt",
      setPermission: () => undefined,
      refresh: async () => undefined,
      cards: () => ({ show: () => undefined }),
    } as unknown as ReminderAttachment;
    detach = attachReminders(attachment);
    view = render(<RemindersPage />);
    const settle = () => act(() => new Promise((done) => setTimeout(done, 0)));
    await settle();
    const toggle = document.querySelector<HTMLButtonElement>("[role=switch]")!;
    await act(async () => toggle.click());
    await settle();
    expect(notices.show).toHaveBeenLastCalledWith("Could not turn reminders on: The notification service is not running", { kind: "error" });
    expect(toggle.disabled).toBe(false);
    const send = [...document.querySelectorAll("button")].find((button) => button.textContent === "Send test")!;
    await act(async () => send.click());
    await settle();
    expect(notices.show).toHaveBeenLastCalledWith("Could not send the test notification: The notification service is not running", { kind: "error" });
    expect(document.body.textContent).toContain("Shows a sample reminder now.");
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
