-- The sample database of ./run: a small sales ledger with Japanese names.
BEGIN;

-- 取引先: the customers an order is placed by.
CREATE TABLE 取引先 (
    取引先コード INTEGER PRIMARY KEY, -- 取引先を識別する番号
    取引先名     TEXT NOT NULL,       -- 会社名
    都道府県     TEXT NOT NULL,       -- 所在地の都道府県
    電話番号     TEXT,                -- 代表電話
    登録日       TEXT NOT NULL        -- 取引開始日 (yyyy-mm-dd)
);

-- 商品: what is sold, with its list price.
CREATE TABLE 商品 (
    商品コード INTEGER PRIMARY KEY, -- 商品を識別する番号
    商品名     TEXT NOT NULL,       -- 表示名
    分類       TEXT NOT NULL,       -- 商品分類
    単価       NUMERIC NOT NULL,    -- 税抜の定価 (円)
    備考       TEXT                 -- 自由記入
);

-- 受注: one line per ordered item.
CREATE TABLE 受注 (
    受注番号     INTEGER PRIMARY KEY,                                  -- 受注ごとの連番
    受注日       TEXT NOT NULL,                                        -- 受注した日
    取引先コード INTEGER NOT NULL REFERENCES 取引先 (取引先コード), -- 注文した取引先
    商品コード   INTEGER NOT NULL REFERENCES 商品 (商品コード),     -- 注文された商品
    数量         INTEGER NOT NULL CHECK (数量 > 0),                    -- 個数
    値引率       REAL DEFAULT 0,                                       -- 0 から 0.3
    出荷済       INTEGER NOT NULL DEFAULT 0                            -- 1: 出荷済み
);

CREATE INDEX 受注_受注日 ON 受注 (受注日, 取引先コード);

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)
INSERT INTO 取引先 (取引先コード, 取引先名, 都道府県, 電話番号, 登録日)
SELECT i,
       '株式会社' || substr('青赤黄緑白黒金銀桜松竹梅', (i % 12) + 1, 1) || substr('山川海空森星', (i % 6) + 1, 1) || '商事' || i,
       substr('北海道青森県東京都大阪府愛知県福岡県沖縄県京都府', ((i % 8) * 3) + 1, 3),
       CASE WHEN i % 7 = 0 THEN NULL ELSE printf('0%d-%04d-%04d', 3 + i % 6, (i * 37) % 10000, (i * 91) % 10000) END,
       date('2015-04-01', '+' || (i * 13) || ' days')
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120)
INSERT INTO 商品 (商品コード, 商品名, 分類, 単価, 備考)
SELECT i,
       CASE i % 8 WHEN 0 THEN 'ノート' WHEN 1 THEN 'ボールペン' WHEN 2 THEN '鉛筆' WHEN 3 THEN '消しゴム'
                  WHEN 4 THEN '定規' WHEN 5 THEN 'はさみ' WHEN 6 THEN 'のり' ELSE 'ファイル' END || ' ' || printf('%03d', i),
       CASE i % 4 WHEN 0 THEN '文具' WHEN 1 THEN '事務用品' WHEN 2 THEN '紙製品' ELSE '収納' END,
       ((i * 37) % 50 + 1) * 20,
       CASE WHEN i % 9 = 0 THEN '在庫限り' END
FROM n;

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
INSERT INTO 受注 (受注番号, 受注日, 取引先コード, 商品コード, 数量, 値引率, 出荷済)
SELECT i,
       date('2024-01-01', '+' || (i * 7 % 730) || ' days'),
       (i * 31) % 200 + 1,
       (i * 17) % 120 + 1,
       (i * 13) % 50 + 1,
       ((i * 11) % 4) * 0.1,
       CASE WHEN i % 5 = 0 THEN 0 ELSE 1 END
FROM n;

-- 受注明細: each order line with its customer, product and amount.
CREATE VIEW 受注明細 AS
SELECT j.受注番号, j.受注日, t.取引先名, t.都道府県, s.商品名, s.分類, j.数量, s.単価,
       CAST(round(j.数量 * s.単価 * (1 - j.値引率)) AS INTEGER) AS 金額,
       CASE j.出荷済 WHEN 1 THEN '出荷済' ELSE '未出荷' END AS 状態
FROM 受注 j
JOIN 取引先 t ON t.取引先コード = j.取引先コード
JOIN 商品 s ON s.商品コード = j.商品コード;

COMMIT;
