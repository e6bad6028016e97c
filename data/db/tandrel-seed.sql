-- Rows the main database comes with.

INSERT INTO tblMailType (ID, MessageType, Offer) VALUES
 (1, 'Link Exchange Offer', 1),
 (2, 'Offer Reminder', 1),
 (3, 'Link Accepted - Thank You', 0),
 (4, 'Your Link Is Now Active', 0),
 (5, 'Our Link Is Missing From Your Page', 0),
 (6, 'Your Link Appears Broken', 0),
 (7, 'Link Exchange Declined', 0),
 (8, 'General Message', 0);

-- Field tags in the order the mail session applies them; longer tags that
-- begin with a shorter one come first so the shorter never eats them.
INSERT INTO tblTagList (FieldTag, Description, TableMap, FieldMap, DisplayOrder) VALUES
 ('[MySiteTitle]', 'The title of my site', 'tblSites', 'SiteName', 1),
 ('[MySiteDescription]', 'The description of my site', 'tblSites', 'SiteDescription', 2),
 ('[MyHomePage]', 'The address of my home page', 'tblSites', 'HomePage', 3),
 ('[MyLinkPage]', 'The address of my page that carries partner links', 'tblSites', 'LinkPage', 4),
 ('[MyName]', 'My name as webmaster', 'tblSites', 'FullName', 5),
 ('[MyEmail]', 'My e-mail address', 'tblSites', 'Email', 6),
 ('[MyLinkHTML]', 'The HTML of my text link', 'tblSites', 'LinkHTML', 7),
 ('[MyGraphicHTML]', 'The HTML of my image link', 'tblSites', 'GraphicHTML', 8),
 ('[MySpecialText]', 'My special instructions for partners', 'tblSites', 'SpecialText', 9),
 ('[MySignature]', 'My e-mail signature', 'tblSites', 'SignatureBlock', 10),
 ('[PartnerSiteTitle]', 'The title of the partner''s site', 'tblLinkList', 'Title', 11),
 ('[PartnerDescription]', 'The description of the partner''s site', 'tblLinkList', 'Description', 12),
 ('[PartnerHomePage]', 'The address of the partner''s home page', 'tblLinkList', 'HomePage', 13),
 ('[PartnerLinkPage]', 'The partner''s page that should carry my link', 'tblLinkList', 'LinkPage', 14),
 ('[PartnerName]', 'The partner''s webmaster', 'tblLinkList', 'FullName', 15),
 ('[PartnerEmail]', 'The partner''s e-mail address', 'tblLinkList', 'Email', 16);

-- The template every site can fall back on; the template editor keeps it.
INSERT INTO tblMailMessages (Type, Template, Subject, Body, AttachedFile, LastModified) VALUES
 (1, 'DEFAULT', 'Link exchange with [MySiteTitle]',
  'Hello [PartnerName],' || char(13, 10) || char(13, 10) ||
  'I visited [PartnerSiteTitle] ([PartnerHomePage]) and think our visitors would enjoy each other''s sites.' || char(13, 10) ||
  'I would like to exchange links with you. My site is [MySiteTitle] at [MyHomePage].' || char(13, 10) || char(13, 10) ||
  'Here is the HTML for my link:' || char(13, 10) || '[MyLinkHTML]' || char(13, 10) || char(13, 10) ||
  'Once your link is up I will add yours to [MyLinkPage].' || char(13, 10) || char(13, 10) ||
  '[MySignature]',
  '', '2024-01-01T00:00:00');
