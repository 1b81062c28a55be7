"use client";

import type { MouseEvent, ReactNode } from "react";
import { openExternalUrl } from "@/core/host/openExternalUrl";

/** A titled group of settings, ruled off from the next. */
export function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <section className="border-b border-zinc-200 py-4 first:pt-0 last:border-b-0 dark:border-zinc-800">
      <h3 className="mb-3 text-xs font-semibold text-zinc-500 dark:text-zinc-400">{title}</h3>
      <div className="flex flex-col gap-3">{children}</div>
    </section>
  );
}

/** A setting's label with its control at the right. */
export function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex min-h-8 items-center justify-between gap-3 text-sm text-zinc-800 dark:text-zinc-100">
      <span>{label}</span>
      {children}
    </div>
  );
}

/** A link opened in the system's browser, never in the panel's web view. */
export function ExternalLink({ href, children }: { href: string; children: ReactNode }) {
  const onClick = (event: MouseEvent) => {
    event.preventDefault();
    void openExternalUrl(href);
  };
  return (
    <a href={href} onClick={onClick} className="text-sm text-zinc-600 underline underline-offset-2 hover:text-zinc-900 dark:text-zinc-300 dark:hover:text-white">
      {children}
    </a>
  );
}
