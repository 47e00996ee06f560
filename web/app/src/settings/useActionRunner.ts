import { useCallback, useRef, useState } from "react";
import { useSession } from "../session/SessionProvider";
import { errorText } from "./errorText";

/** One action at a time: which one runs (its button spins, every other waits), and a notice when it fails. */
export function useActionRunner(): { busy: string | null; run: (name: string, action: () => Promise<void>) => Promise<void> } {
  const { ctx } = useSession();
  const [busy, setBusy] = useState<string | null>(null);
  const running = useRef(false);
  const run = useCallback(
    async (name: string, action: () => Promise<void>) => {
      if (running.current) return;
      running.current = true;
      setBusy(name);
      try {
        await action();
      } catch (error) {
        ctx.notices.show(`${name} failed: ${errorText(error)}`, { kind: "error" });
      } finally {
        running.current = false;
        setBusy(null);
      }
    },
    [ctx],
  );
  return { busy, run };
}
