import type { Metadata } from "next";
import { IntegratedBoardPage } from "@/board/IntegratedBoardPage";

export const metadata: Metadata = {
  title: "통합 보드",
};

export default function IntegratedBoardRoute() {
  return <IntegratedBoardPage />;
}
