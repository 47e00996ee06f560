// The desktop shell through its real window: the page, its security policy,
// the navigation guard, and the command bridge.
import { startApp, type DesktopApp } from "./support/app";

describe("the desktop shell", () => {
  let app: DesktopApp;

  beforeAll(async () => {
    app = await startApp();
  });
  afterAll(async () => {
    await app?.close();
  });

  it("loads the page from the app origin", async () => {
    expect(await app.session.url()).toBe("corvane://localhost/");
    expect(await app.execute("return document.title;")).toBe("Corvane");
  });

  it("unknown command names are refused by the shell", async () => {
    const answer = await app.invoke("vault_explode", {});
    expect(answer).toEqual({ ok: false, error: "Command vault_explode not found" });
  });
});
