-- Stored queries of the main database. A select query names its base table
-- (the table its rows are written back to) under an alias; its parts are
-- joined as SELECT select_list FROM from_clause WHERE where_clause ORDER BY
-- order_clause, the order naming result columns. Parameters are written
-- :Name in the text and listed with their types (10 text, 3 16-bit
-- integer, 1 yes/no) in pw_query_params.

INSERT INTO pw_queries (name, base_table, base_alias, select_list, from_clause, where_clause, order_clause) VALUES
 ('qryLinkList', 'tblLinkList', 'L', 'L.*', 'tblLinkList AS L',
  'L.SiteName = :Site AND L.Status > :StatusLow AND L.Status < :StatusHigh', NULL),
 ('qryCategories', 'tblCategory', 'C', 'C.ID, C.Category', 'tblCategory AS C',
  'C.SiteID = :Site', 'Category, ID'),
 ('qryMailMessages', 'tblMailMessages', 'M', 'M.*', 'tblMailMessages AS M',
  'M.Type > :IDLow AND M.Type < :IDHigh', 'Template, MessageID'),
 ('qryTestLinks', 'tblLinkList', 'L', 'L.*', 'tblLinkList AS L',
  'L.TestQueue <> 0', NULL),
 ('qryLinkListView', 'tblLinkList', 'L',
  'L.ID, L.SiteName, L.Status, L.Title, L.HomePage, L.Description, L.CategoryID, L.Exported, C.Category AS LinkCategory',
  'tblLinkList AS L LEFT JOIN tblCategory AS C ON C.ID = L.CategoryID',
  'L.SiteName = :Site AND (:IncludeAll <> 0 OR L.Exported IS NULL)', 'LinkCategory, Title'),
 ('qrySendEmail', 'tblLinkList', 'L', 'L.*, IFNULL(T.Offer, 0) AS Offer',
  'tblLinkList AS L LEFT JOIN tblMailType AS T ON T.ID = L.Message',
  'L.EmailQueue = 1', NULL),
 ('qryTagListUltrel', 'tblTagList', 'T', 'T.FieldTag, T.Description, T.DisplayOrder', 'tblTagList AS T',
  NULL, 'DisplayOrder');

INSERT INTO pw_queries (name, action_sql) VALUES
 ('qryClearResults',
  'UPDATE tblLinkList SET Results = NULL WHERE SiteName = :SiteID AND TestQueue <> 0'),
 ('qryStampExported',
  'UPDATE tblLinkList SET Exported = :Today WHERE SiteName = :Site AND Status = 2 AND (:IncludeAll <> 0 OR Exported IS NULL)'),
 ('qryCopySite',
  'INSERT INTO tblSites (SiteID, SiteName, SiteDescription, HomePage, IPAddress, LinkPage, ImageFile, FullName, Email, Sender, SignatureBlock, HostName, MailPort, ProxyServer, HTTPPort, LinkHTML, GraphicHTML, SpecialText, TestForMyLinkAtRecipSite, TestForMyImageAtRecipSite, TestForRecipLinkAtMySite, TestForRecipImageAtMySite, EMessage1, EMessage2, EMessage3, EMessage4, EMessage5, EMessage6, EMessage7, EMessage8) SELECT :NewSiteID, SiteName, SiteDescription, HomePage, IPAddress, LinkPage, ImageFile, FullName, Email, Sender, SignatureBlock, HostName, MailPort, ProxyServer, HTTPPort, LinkHTML, GraphicHTML, SpecialText, TestForMyLinkAtRecipSite, TestForMyImageAtRecipSite, TestForRecipLinkAtMySite, TestForRecipImageAtMySite, EMessage1, EMessage2, EMessage3, EMessage4, EMessage5, EMessage6, EMessage7, EMessage8 FROM tblSites WHERE SiteID = :SiteID');

INSERT INTO pw_query_params (query, name, ord, type) VALUES
 ('qryLinkList', 'Site', 0, 10),
 ('qryLinkList', 'StatusLow', 1, 3),
 ('qryLinkList', 'StatusHigh', 2, 3),
 ('qryCategories', 'Site', 0, 10),
 ('qryMailMessages', 'IDLow', 0, 3),
 ('qryMailMessages', 'IDHigh', 1, 3),
 ('qryLinkListView', 'Site', 0, 10),
 ('qryLinkListView', 'IncludeAll', 1, 1),
 ('qryStampExported', 'Today', 0, 8),
 ('qryStampExported', 'Site', 1, 10),
 ('qryStampExported', 'IncludeAll', 2, 1),
 ('qryClearResults', 'SiteID', 0, 10),
 ('qryCopySite', 'SiteID', 0, 10),
 ('qryCopySite', 'NewSiteID', 1, 10);
