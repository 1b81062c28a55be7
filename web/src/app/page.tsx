export default function Home() {
  return <main className="p-4 text-sm text-zinc-900 dark:text-zinc-100">Ombrelute</main>;
}
