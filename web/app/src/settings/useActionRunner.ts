import { useCallback, useRef, useState } from "react";
import { useSession } from "../session/SessionProvider";
import { errorText } from "./errorText";

/**
 * One action at a time: which one runs (its button spins, every other waits),
 * and a notice "{name} failed: ..." when it fails. `busy` is the action's name,
 * or the key it was run under when several buttons share a name.
 */
export function useActionRunner(): { busy: string | null; run: (name: string, action: () => Promise<void>, key?: string) => Promise<void> } {
  const { ctx } = useSession();
  const [busy, setBusy] = useState<string | null>(null);
  const running = useRef(false);
  const run = useCallback(
    async (name: string, action: () => Promise<void>, key: string = name) => {
      if (running.current) return;
      running.current = true;
      setBusy(key);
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
