#include "services/appserver/SystemData.h"

namespace appserver {

const std::vector<MessageText>& BuiltInMessages() {
  static const std::vector<MessageText> messages = {
      {"C", "000001", "确定要删除这笔资料吗?"},
      {"C", "000002", "资料已修改, 确定要放弃修改吗?"},
      {"C", "000004", "新增的资料尚未保存, 确定要放弃吗?"},
      {"C", "000005", "确定要删除这笔单身资料吗?"},
      {"C", "200002", "确定要变更这张单据的作废状态吗?"},
      {"D", "000001", "新增的资料尚未保存, 是否保存?"},
      {"D", "000002", "资料已修改, 是否保存?"},
      {"E", "000001", "[%s]输入的资料不存在!"},
      {"E", "000002", "[%s]资料重复!"},
      {"E", "000003", "[%s]必须输入!"},
      {"E", "000004", "您没有使用此程序的权限!"},
      {"E", "000005", "日期格式错误!"},
      {"E", "000007", "删除资料失败!"},
      {"E", "000008", "保存资料失败!"},
      {"E", "000009", "单据日期已在关账日期之前, 不能更改!"},
      {"E", "000015", "找不到注册表项 Software\\Kelt\\Harrow, 请检查安装!"},
      {"E", "000016", "配置文件中没有设置应用服务器地址!"},
      {"E", "000032", "程序初始化错误: %s"},
      {"E", "000033", "取单据编号失败!"},
      {"E", "000038", "程序启动参数不正确!"},
      {"E", "100002", "月份格式错误!"},
      {"E", "100012", "[%s]不能小于零!"},
      {"E", "100026", "采购单位不是此品号可用的单位!"},
      {"E", "100099", "仓库不存在或不属于此工厂!"},
      {"E", "100187", "时间格式错误!"},
      {"E", "100359", "此品号没有该制造商的有效认可型号!"},
      {"E", "1000063", "请先输入单头的键值资料!"},
      {"E", "200128", "送签失败: 签核服务拒绝了此单据!"},
      {"E", "200129", "送签失败: 签核资料不完整!"},
      {"E", "200130", "此单据已在签核中, 不能重复送签!"},
      {"E", "200131", "此程序的单据没有审核状态, 不能审核!"},
      {"E", "200132", "没有设置需要传送的签核栏位!"},
      {"E", "200133", "单据已被他人修改或删除, 请重新查询后再试!"},
      {"E", "200134", "单据目前的状态不能执行此操作!"},
      {"I", "000006", "[%s]已自动编号为: %s"},
      {"I", "200007", "单据已送签核!"},
      {"W", "000001", "查询资料失败!"},
      {"W", "000004", "[%s]输入的资料不存在, 是否继续?"},
      {"W", "100009", "此人员不是采购人员, 是否继续?"},
      {"W", "100079", "%s 是否继续?"},
  };
  return messages;
}

std::vector<SystemValue> DefaultSystemValues(const std::string& companyTitle) {
  std::vector<SystemValue> values;
  for (int i = 1; i <= 60; ++i)
    values.push_back({std::string(i < 10 ? "SYS00" : "SYS0") + std::to_string(i), ""});
  auto set = [&](int number, std::string value) {
    values[static_cast<size_t>(number - 1)].value = std::move(value);
  };
  set(1, "1");    // date type: year, month, day
  set(2, "/");    // date separator
  set(3, "RMB");  // default currency
  set(24, "0");   // no protected field groups switched off
  set(25, "1");   // the confirm date dialog proposes today
  set(53, "3");   // bar codes: look up with the query code
  set(54, "0");   // customers: look up
  set(55, "0");   // suppliers: look up
  set(56, "0");   // cost codes: look up
  set(60, "N");   // no approval workflow
  values.push_back({"Kelt002", companyTitle});
  return values;
}

const std::vector<QueryDefinition>& BuiltInQueryDefinitions() {
  static const std::vector<QueryDefinition> definitions = {
      // Personnel: "03" any person, "01" a person of one of three kinds ("4" purchasing).
      {"CMSMK", "03", 'C', "SELECT MK002, MK003 FROM CMSMK WHERE MK001 = ?1", ""},
      {"CMSMK", "01", 'C',
       "SELECT MK002, MK003 FROM CMSMK WHERE MK001 = ?1 AND (MK004 = ?2 OR MK005 = ?3 OR MK006 = "
       "?4)",
       ""},
      {"CMSMK", "01", 'L',
       "SELECT MK001, MK002, MK003 FROM CMSMK WHERE MK004 = ?1 OR MK005 = ?2 ORDER BY MK001",
       "人员编号,人员名称,部门"},
      {"CMSMK", "03", 'L', "SELECT MK001, MK002, MK003 FROM CMSMK ORDER BY MK001",
       "人员编号,人员名称,部门"},
      // Factories and warehouses.
      {"CMSMB", "01", 'C', "SELECT MB002 FROM CMSMB WHERE MB001 = ?1", ""},
      {"CMSMB", "01", 'L', "SELECT MB001, MB002 FROM CMSMB ORDER BY MB001", "工厂编号,工厂名称"},
      {"CMSMC", "01", 'C', "SELECT MC002, MC003 FROM CMSMC WHERE MC001 = ?1", ""},
      {"CMSMC", "02", 'C', "SELECT MC002, MC003 FROM CMSMC WHERE MC003 = ?1 AND MC001 = ?2", ""},
      {"CMSMC", "01", 'L', "SELECT MC001, MC002 FROM CMSMC WHERE MC003 = ?1 ORDER BY MC001",
       "仓库编号,仓库名称"},
      // Currencies: columns 1-4 are the decimals of unit price, amount, unit cost, cost.
      {"CMSMF", "01", 'C',
       "SELECT MF002, MF003, MF004, MF005, MF006, MF007 FROM CMSMF WHERE MF001 = ?1", ""},
      {"CMSMF", "01", 'L', "SELECT MF001, MF002, MF007 FROM CMSMF ORDER BY MF001",
       "币种,币种名称,汇率"},
      // Items: 2 purchase unit, 4 default warehouse, 6 main supplier, 7 fixed, 8 variable
      // lead time, 9 batch quantity, 13 delivery lead time.
      {"INVMB", "01", 'C', "SELECT MB002, MB003, MB004 FROM INVMB WHERE MB001 = ?1", ""},
      {"INVMB", "02", 'C',
       "SELECT MB002, MB003, MB006, MB004, MB007, MB005, MB008, MB009, MB010, MB011, MB012, "
       "MB013, MB014, MB015 FROM INVMB WHERE MB001 = ?1",
       ""},
      // The item's document for viewing: document number and version.
      {"INVMB", "12", 'C', "SELECT MB001, MB016 FROM INVMB WHERE MB001 = ?1", ""},
      {"INVMB", "01", 'L', "SELECT MB001, MB002, MB003, MB004 FROM INVMB ORDER BY MB001",
       "品号,品名,规格,单位"},
      {"INVMB", "63", 'L', "SELECT MB001, MB002, MB003, MB004 FROM INVMB ORDER BY MB001",
       "品号,品名,规格,单位"},
      {"INVMB", "64", 'L', "SELECT MB001, MB002, MB003, MB004 FROM INVMB ORDER BY MB002",
       "品号,品名,规格,单位"},
      // Units of an item: its stock unit or a unit it converts from.
      {"INVMD", "02", 'C',
       "SELECT MB004, 1, 1 FROM INVMB WHERE MB001 = ?1 AND MB004 = ?2 UNION ALL "
       "SELECT MD002, MD003, MD004 FROM INVMD WHERE MD001 = ?3 AND MD002 = ?4",
       ""},
      {"INVMD", "01", 'L',
       "SELECT MB004, 1, 1 FROM INVMB WHERE MB001 = ?1 UNION "
       "SELECT MD002, MD003, MD004 FROM INVMD WHERE MD001 = ?1 ORDER BY 1",
       "单位,换算分子,换算分母"},
      // Item-supplier parameters.
      {"KBMMK", "81", 'C',
       "SELECT MK003, MK004, MK005, MK006 FROM KBMMK WHERE MK001 = ?1 AND MK002 = ?2", ""},
      // Suppliers: 0 short name, 1 currency, 17 tax type.
      {"PURMA", "01", 'C',
       "SELECT MA002, MA004, MA003, MA007, MA008, MA009, MA010, MA011, MA012, MA013, MA014, "
       "MA015, MA016, MA017, MA018, MA006, MA001, MA005 FROM PURMA WHERE MA001 = ?1",
       ""},
      {"PURMA", "01", 'L', "SELECT MA001, MA002, MA004, MA005 FROM PURMA ORDER BY MA001",
       "供应商编号,供应商简称,币种,税种"},
      {"PURMA", "61", 'L', "SELECT MA001, MA002, MA004, MA005 FROM PURMA ORDER BY MA001",
       "供应商编号,供应商简称,币种,税种"},
      {"PURMA", "62", 'L', "SELECT MA001, MA002, MA004, MA005 FROM PURMA ORDER BY MA002",
       "供应商编号,供应商简称,币种,税种"},
      // Price lists of an item valid on a date: supplier, currency, unit, price, short name.
      {"PURMB", "07", 'L',
       "SELECT PURMB.MB001, PURMB.MB003, PURMB.MB004, PURMB.MB005, PURMA1.MA002, PURMB.MB006, "
       "PURMB.MB007, PURMB.MB008, PURMB.MB009 FROM PURMB "
       "LEFT JOIN PURMA AS PURMA1 ON PURMA1.MA001 = PURMB.MB001 "
       "WHERE PURMB.MB002 = ?1 AND (COALESCE(?2, '') = '' OR (PURMB.MB007 <= ?2 AND "
       "(COALESCE(PURMB.MB008, '') = '' OR PURMB.MB008 >= ?2))) ORDER BY PURMB.MB001, PURMB.MB009",
       "供应商编号,币种,采购单位,单价,供应商简称,税种,生效日,失效日,数量"},
      {"PURMB", "03", 'L',
       "SELECT DISTINCT PURMB.MB001, PURMA1.MA002, PURMB.MB003 FROM PURMB "
       "LEFT JOIN PURMA AS PURMA1 ON PURMA1.MA001 = PURMB.MB001 WHERE PURMB.MB002 = ?1 "
       "ORDER BY PURMB.MB001",
       "供应商编号,供应商简称,币种"},
      // Purchase history of an item: column 4 is the price.
      {"PURTH", "01", 'L',
       "SELECT TH003, TH001, TH006, TH007, TH008, TH009, TH005 FROM PURTH WHERE TH004 = ?1 AND "
       "(COALESCE(?2, '') = '' OR TH005 = ?2) ORDER BY TH003 DESC, TH001 DESC",
       "进货日期,单号,币种,单位,单价,数量,供应商"},
      // Approved manufacturer models of an item, valid on a date.
      {"BOMMH", "03", 'C',
       "SELECT MH003, MH002, MH004, MH005 FROM BOMMH WHERE MH001 = ?1 AND MH002 = ?2 AND "
       "(COALESCE(?3, '') = '' OR MH004 <= ?3) AND (COALESCE(MH005, '') = '' OR MH005 >= ?4)",
       ""},
      {"BOMMH", "03", 'L',
       "SELECT BOMMH.MH002, BOMMH.MH003, PURMA1.MA002, BOMMH.MH004, BOMMH.MH005 FROM BOMMH "
       "LEFT JOIN PURMA AS PURMA1 ON PURMA1.MA001 = BOMMH.MH002 WHERE BOMMH.MH001 = ?1 AND "
       "(COALESCE(?2, '') = '' OR BOMMH.MH006 = ?2 OR COALESCE(BOMMH.MH006, '') = '') AND "
       "(COALESCE(?3, '') = '' OR BOMMH.MH004 <= ?3) AND "
       "(COALESCE(BOMMH.MH005, '') = '' OR BOMMH.MH005 >= ?4) ORDER BY BOMMH.MH002, BOMMH.MH003",
       "制造商,认可型号,制造商简称,生效日,失效日"},
      {"BOMMH", "01", 'L',
       "SELECT MH003, MH002, MH004, MH005 FROM BOMMH WHERE MH001 = ?1 AND "
       "(COALESCE(?2, '') = '' OR MH002 = ?2 OR MH006 = ?2) ORDER BY MH003",
       "认可型号,制造商,生效日,失效日"},
      // The documents behind a plan line's quantities (key: language, batch, item, date, kind).
      {"MRPTC", "01", 'L',
       "SELECT TC004, TC003, TC005, TC006, TC007, TC008 FROM MRPTC WHERE TC001 = ?2 AND "
       "TC002 = ?3 AND (COALESCE(?4, '') = '' OR TC003 = ?4) AND (COALESCE(?5, '') = '' OR "
       "TC004 = ?5) ORDER BY TC003, TC004, TC006",
       "类别,日期,单别,单号,数量,说明"},
      // Programs: title, print program, transaction manager class and server, workflow
      // database, site and address.
      {"ADMMB", "06", 'C',
       "SELECT MB002, MB003, MB004, MB005, MB006, MB007, MB008 FROM ADMMB WHERE MB001 = ?1", ""},
      {"ADMMB", "01", 'L', "SELECT MB001, MB002 FROM ADMMB ORDER BY MB001", "程序编号,程序名称"},
      // Workflow rule of a program and document kind ("****" for every kind), and the
      // fields a job sends: 0 send at once, 1 flow, 2 kind, 3 field, 4 table, 5 tag.
      {"ADMMQ", "02", 'C',
       "SELECT MQ005, MQ004, MQ003, MQ006, MQ007, MQ008 FROM ADMMQ WHERE MQ001 = ?1 AND "
       "(MQ002 = ?2 OR MQ002 = '****') ORDER BY CASE WHEN MQ002 = ?2 THEN 0 ELSE 1 END",
       ""},
      {"ADMMQ", "02", 'Q',
       "SELECT MQ005, MQ004, MQ002, MS004, MS005, MS006 FROM ADMMQ JOIN ADMMS ON MS001 = MQ001 "
       "AND MS002 = MQ002 WHERE MQ001 = ?1 AND MQ002 = (SELECT MQ002 FROM ADMMQ WHERE "
       "MQ001 = ?1 AND (MQ002 = ?2 OR MQ002 = '****') ORDER BY CASE WHEN MQ002 = ?2 THEN 0 "
       "ELSE 1 END LIMIT 1) ORDER BY MS003",
       ""},
      // A workflow job of a document still waiting for its sign-off.
      {"SGJOBQUE", "02", 'C',
       "SELECT JQ001, JQ006, JQ005 FROM SGJOBQUE WHERE JQ002 = ?1 AND JQ003 = ?2 AND "
       "JQ004 = ?3 AND JQ006 = 'S'",
       ""},
      // Users of the suite (contact persons of workflow jobs).
      {"KeltMA", "01", 'C', "SELECT MA002, MA003 FROM KeltMA WHERE MA001 = ?1", ""},
      {"KeltMA", "01", 'L', "SELECT MA001, MA002, MA003 FROM KeltMA ORDER BY MA001",
       "用户编号,用户名称,组"},
  };
  return definitions;
}

void InstallSystemData(Database& db, const std::string& company, const std::string& companyTitle) {
  Transaction tx(db);
  for (const MessageText& m : BuiltInMessages()) {
    db.Execute("DELETE FROM KeltMM WHERE MM001 = ?1 AND MM002 = ?2", {m.severity, m.code});
    db.Execute("INSERT INTO KeltMM (MM001, MM002, MM003) VALUES (?1, ?2, ?3)",
               {m.severity, m.code, m.text});
  }
  for (const QueryDefinition& q : BuiltInQueryDefinitions()) {
    std::string purpose(1, q.purpose);
    db.Execute("DELETE FROM KeltQD WHERE QD001 = ?1 AND QD002 = ?2 AND QD003 = ?3",
               {q.table, q.code, purpose});
    db.Execute("INSERT INTO KeltQD (QD001, QD002, QD003, QD004, QD005) VALUES (?1, ?2, ?3, ?4, ?5)",
               {q.table, q.code, purpose, q.sql, q.captions});
  }
  for (const SystemValue& v : DefaultSystemValues(companyTitle))
    db.Execute(
        "INSERT INTO KeltMS (MS001, MS002, MS003) SELECT ?1, ?2, ?3 WHERE NOT EXISTS "
        "(SELECT 1 FROM KeltMS WHERE MS001 = ?1 AND MS002 = ?2)",
        {company, v.name, v.value});
  tx.Commit();
}

}  // namespace appserver
