import { describe, expect, it } from "vitest";
import { EXIT_NOTICE_TEXT, createRootBack } from "../src/mobile/rootBack";

describe("back at the root", () => {
  it("asks first, leaves on a second press within 2 s, and asks again after 2 s", () => {
    let now = 10_000;
    const shown: [string, number][] = [];
    const press = createRootBack((text, durationMs) => shown.push([text, durationMs]), () => now);
    expect(press()).toBe("stay");
    expect(shown).toEqual([[EXIT_NOTICE_TEXT, 2_000]]);
    now += 1_999;
    expect(press()).toBe("exit");

    expect(press()).toBe("stay");
    now += 2_000;
    expect(press()).toBe("stay");
    expect(shown.map(([text]) => text)).toEqual(["Press back again to exit", "Press back again to exit", "Press back again to exit"]);
    now += 500;
    expect(press()).toBe("exit");
  });
});
