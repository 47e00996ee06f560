import { dismissUpdatePrompt, setAutoUpdates } from "@corvane/core";
import { Icon, IconButton } from "@corvane/ui";
import { useState } from "react";

const TITLE_ID = "co-update-prompt-title";

/** The first-run question whether to check for updates automatically. */
export function UpdatePrompt() {
  const [saving, setSaving] = useState(false);
  const choose = async (enabled: boolean) => {
    setSaving(true);
    try {
      await setAutoUpdates(enabled);
    } catch {
      // The question stays; the user can answer again.
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="cr-toast cr-update-toast" data-kind="info" role="dialog" aria-labelledby={TITLE_ID}>
      <Icon name="refresh" size={18} className="cr-toast__icon" />
      <div className="cr-toast__message">
        <div id={TITLE_ID} className="cr-update-toast__title">
          Check for updates automatically?
        </div>
        <div className="cr-update-toast__detail">
          Corvane can look for a new version on the Corvane website once a day. Nothing about you or your notes is sent. You can
          change this later in Settings &gt; Updates.
        </div>
        <div className="cr-update-toast__actions">
          <button type="button" className="cr-toast__action" disabled={saving} onClick={() => void choose(true)}>
            Yes
          </button>
          <button type="button" className="cr-toast__action" disabled={saving} onClick={() => void choose(false)}>
            No
          </button>
        </div>
      </div>
      <IconButton icon="x" size="sm" aria-label="Ask me later" tooltip={false} onClick={dismissUpdatePrompt} />
    </div>
  );
}
