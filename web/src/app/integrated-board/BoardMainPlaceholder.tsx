"use client";

import { useTranslation } from "@/core/i18n/I18nProvider";

/** What the board shows in its main area while the selected view has none of its own. */
export function BoardMainPlaceholder() {
  const { t } = useTranslation();
  return (
    <div className="p-4">
      <p className="text-sm leading-relaxed text-zinc-600 dark:text-zinc-400">{t.integratedBoardMainPlaceholder}</p>
    </div>
  );
}
